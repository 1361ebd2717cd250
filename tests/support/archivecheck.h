#pragma once

#include <QString>
#include <QStringList>

// An archive as tools we did not write see it: `unzip -t` finds no error, `zipinfo -1` lists exactly
// the given entries in this order, and Python's zipfile reads every entry equal to its source file
// (native paths, one per entry) and encrypted or not as expected. Empty when all holds, else what
// did not.
QString archiveProblems(const QString &nativeArchive, const QStringList &entries, const QStringList &sources,
                        const QString &password = {}, bool encrypted = false);

// What 7-Zip's `7z t` finds wrong with the archive (with the password, when given); empty when it
// tests every entry fine.
QString sevenZipProblems(const QString &nativeArchive, const QString &password = {});

// The entry names `zipinfo -1` lists, in archive order.
QStringList zipinfoEntries(const QString &nativeArchive);

// A wrong password for an encrypted archive, by what the check bytes of its entries say: the first
// of "wrong0", "wrong1", ... that every entry refuses (getsPast false), or one that gets past the
// check byte of some entry and so decrypts it to junk (getsPast true; about one in 256 does).
// Tests that pick a fixed wrong password would meet the second kind now and then.
QString wrongPassword(const QString &nativeArchive, bool getsPast = false);
