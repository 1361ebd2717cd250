#pragma once

#include <QString>

#include <stdexcept>

// The one exception every failure of the table engine raises: unknown alias, missing, locked or
// damaged table, a value a field cannot hold, a write that could not be completed. The message
// names the file (or table) and what is wrong with it.
class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};
