#pragma once

#include <QString>

// The tables written by the real database engine live outside the repository: in the folder
// $TESSARY_PARADOX_SAMPLES names, else in ../shared/paradox-samples beside the checkout.
// Empty when that folder is not there or holds no table.
QString sampleTablesDir();
QString sampleTablesMissing();
// $TESSARY_REQUIRE_SAMPLES=1 (CI sets it): missing sample tables fail a test instead of skipping it.
bool sampleTablesRequired();

// Skips the calling test function without the sample tables, or fails it where they are required.
// In initTestCase it skips the whole suite, which ctest then reports as skipped.
#define SKIP_WITHOUT_SAMPLE_TABLES()                                                               \
    do {                                                                                           \
        if (sampleTablesDir().isEmpty()) {                                                         \
            if (sampleTablesRequired())                                                            \
                QFAIL(qPrintable(sampleTablesMissing()));                                          \
            QSKIP(qPrintable(sampleTablesMissing()));                                              \
        }                                                                                          \
    } while (false)
