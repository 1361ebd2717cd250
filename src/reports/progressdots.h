#pragma once

#include "base/userinterface.h"

#include <QString>

// A progress label that gains one "." per step and goes back to its base text after 20 dots,
// letting the window repaint at each step.
class ProgressDots {
public:
    ProgressDots(UserInterface &ui, UiLabel label, const QString &base)
        : m_ui(ui), m_label(label), m_base(base)
    {
    }

    // Shows the label with its base text and starts counting again.
    void start()
    {
        m_count = 0;
        m_ui.setLabelText(m_label, m_base);
        m_ui.setLabelVisible(m_label, true);
    }

    void step()
    {
        if (m_count >= 20) {
            m_ui.setLabelText(m_label, m_base);
            m_count = 0;
        } else {
            m_ui.setLabelText(m_label, m_ui.labelText(m_label) + QLatin1Char('.'));
            ++m_count;
        }
        m_ui.processEvents();
    }

private:
    UserInterface &m_ui;
    UiLabel m_label;
    QString m_base;
    int m_count = 0;
};
