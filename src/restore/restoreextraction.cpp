/*
 * Builds a restore plan from the open archive's entries, one planned file per target path, then
 * narrows it and carries it out. add fills m_plan and its index m_byTarget. provePassword and
 * decide touch only files not handled yet, so they can run again after further add calls. commit
 * writes every planned entry aside into one FileTransaction of the root folder and swaps them all
 * in, while remove records files the same transaction deletes. Every refusal is thrown as a
 * Failure carrying its status and message.
 */
#include "restore/restoreextraction.h"

#include "platform/filetransaction.h"
#include "platform/paths.h"
#include "platform/wildcard.h"
#include "base/appstate.h"
#include "base/flowcontext.h"
#include "base/sentence.h"
#include "base/userinterface.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

namespace Restore {

// The archive's entry list is read once, here.
Extraction::Extraction(FlowContext &ctx, const Environment &env, const QString &archive, const QString &rootFolder)
    : m_ctx(ctx), m_env(env), m_archive(archive), m_root(rootFolder), m_entries(ctx.zip.entries())
{
}

QString Extraction::nativeOf(const QString &windowsPath)
{
    // Native, absolute and cleaned, so one file always gives one string for the set lookups and
    // the transaction.
    return QDir::cleanPath(QFileInfo(toNativePath(windowsPath)).absoluteFilePath());
}

void Extraction::add(const QString &folder, const QString &mask, const QStringList &skip)
{
    for (const ZipEntry &entry : std::as_const(m_entries)) {
        // The mask is matched against the masked form of the stored name.
        if (!Wildcard::matches(ZipComponent::maskedName(entry.stored), mask))
            continue;
        // An entry that matches but has no usable bare name stops the whole plan as Damaged.
        if (entry.bare.isEmpty())
            throw Failure{Outcome::Damaged,
                          QStringLiteral("The archive %1 holds an entry with an unusable name (%2). No files were "
                                         "changed.")
                              .arg(m_archive, entry.stored)};
        if (skip.contains(entry.bare, Qt::CaseInsensitive))
            continue;
        const QString target = windowsJoin(folder, entry.bare);
        // Case-blind key: folder "C:\Data\Program Data\" and bare name "A.DB" give
        // "c:\data\program data/a.db".
        const QString key = excludeTrailingBackslash(folder).toLower() + QLatin1Char('/') + entry.bare.toLower();
        const auto found = m_byTarget.constFind(key);
        // A target already planned takes the later entry and must be proved again; its decided
        // flag stays, so it is not asked about twice.
        if (found != m_byTarget.constEnd()) {
            m_plan[*found].entry = entry;
            m_plan[*found].proved = false;
            continue;
        }
        const QString live = nativeOf(target);
        // A file never takes the place of a folder (the folder's files would go with it).
        if (QFileInfo(live).isDir())
            throw Failure{Outcome::Refused,
                          QStringLiteral("The archive %1 holds a file \"%2\" where %3 is a folder. No files were "
                                         "changed.")
                              .arg(m_archive, entry.stored, target)};
        // Position of the new file in m_plan, valid until decide rebuilds the index.
        m_byTarget.insert(key, m_plan.size());
        m_plan.append({entry, key, target, live, false, false});
    }
}

void Extraction::remove(const QStringList &nativeFiles, const std::function<void()> &onEach)
{
    for (const QString &file : nativeFiles) {
        // Only recorded here: commit deletes the file inside the transaction, and decide asks no
        // overwrite question for it.
        m_removed.append(file);
        if (onEach)
            onEach();
    }
}

void Extraction::provePassword()
{
    for (PlannedFile &file : m_plan) {
        // Already proved files are skipped, so a later call checks only newly planned ones.
        if (file.proved)
            continue;
        file.proved = true;
        if (m_ctx.zip.checkPassword(file.entry) == ZipComponent::EntryResult::PasswordRefused) {
            m_ctx.zip.needPassword();
            m_ctx.state.wrongPassword = true;
            throw Failure{Outcome::WrongPassword, QString()};
        }
    }
}

void Extraction::decide()
{
    // A target the change deletes anyway is overwritten without a question.
    const QSet<QString> removed(m_removed.cbegin(), m_removed.cend());
    QList<PlannedFile> kept;
    for (PlannedFile &file : m_plan) {
        if (!file.decided) {
            file.decided = true;
            // A declined existing target is left out of kept; files decided earlier are kept
            // without being asked again.
            if (QFileInfo::exists(file.live) && !removed.contains(file.live) &&
                !m_ctx.zip.confirmOverwrite(file.target))
                continue;
        }
        kept.append(file);
    }
    m_plan = kept;
    // Declined targets are out of the plan; an entry planned later for one is asked about anew.
    m_byTarget.clear();
    for (qsizetype i = 0; i < m_plan.size(); ++i)
        m_byTarget.insert(m_plan.at(i).key, i);
}

int Extraction::commit()
{
    UserInterface &ui = m_ctx.ui;
    QList<ZipEntry> writing;
    for (const PlannedFile &file : std::as_const(m_plan))
        writing.append(file.entry);
    // Everything goes aside into the root folder first: a zip bomb is refused (ZipError) before
    // any of it is written.
    m_ctx.zip.checkExtraction(writing, m_root);
    // Dropped before apply, the transaction discards what was written aside; apply puts the held
    // files back itself when a swap fails.
    auto transaction = std::make_unique<FileTransaction>(nativeOf(m_root));

    // Progress is weighted by entry size; for example, sizes 300 and 100 show 75 after the first
    // file, and a total of 0 shows 100.
    qint64 total = 0;
    for (const PlannedFile &file : std::as_const(m_plan))
        total += file.entry.size;
    qint64 done = 0;
    QSet<QString> replaced;
    for (const PlannedFile &file : std::as_const(m_plan)) {
        const QString aside = transaction->newFilePath(file.live);
        // Targets written here are not deleted again by the removal pass below.
        replaced.insert(file.live);
        QString error;
        // Any failing entry throws before the transaction commits, so nothing live has changed.
        switch (m_env.writeEntry(m_ctx.zip, file.entry, aside, &error)) {
        case ZipComponent::EntryResult::Ok:
            break;
        case ZipComponent::EntryResult::PasswordRefused:
            m_ctx.zip.needPassword();
            m_ctx.state.wrongPassword = true;
            throw Failure{Outcome::WrongPassword, QString()};
        case ZipComponent::EntryResult::DataError:
            throw Failure{Outcome::Damaged,
                          QStringLiteral("The archive %1 cannot be restored: %2 is damaged%3. No files were changed.")
                              .arg(m_archive, file.entry.stored,
                                   file.entry.encrypted ? QStringLiteral(" or the password does not fit")
                                                        : QString())};
        case ZipComponent::EntryResult::WriteError:
            throw Failure{Outcome::Failed,
                          QStringLiteral("The files of %1 cannot be written into %2 (%3). No files were changed.")
                              .arg(m_archive, m_root, error)};
        }
        done += file.entry.size;
        ui.setMeter(UserInterface::TotalMeter, total > 0 ? int(done * 100 / total) : 100);
        ui.processEvents();
    }
    for (const QString &file : std::as_const(m_removed)) {
        if (!replaced.contains(file) && QFileInfo::exists(file))
            transaction->removeFile(file);
    }

    try {
        transaction->commit();
    } catch (const FileTransactionError &e) {
        // Not applied, or applied and finished, means no live file is left changed.
        if (!transaction->isApplied() || transaction->isFinished())
            throw Failure{Outcome::Failed, endSentence(e.message()) + QStringLiteral(" No files were changed.")};
        // Neither swapped in nor put back: dropping it would clean up the held files. Its record
        // stays for the start-up check, which completes it one way or the other.
        (void)transaction.release();
        throw Failure{Outcome::Failed,
                      QStringLiteral("The restore into %1 could not be completed (%2). The agent finishes or undoes "
                                     "it the next time it starts.")
                          .arg(m_root, e.message())};
    }
    // Counts planned files only; deleted files are not included.
    return int(m_plan.size());
}

} // namespace Restore
