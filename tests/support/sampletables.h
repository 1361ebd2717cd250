#pragma once

#include <QString>

// The tables written by the real database engine live outside the repository: in the folder
// $TESSARY_PARADOX_SAMPLES names, else in ../shared/paradox-samples beside the checkout.
// Empty when that folder is not there; tests that need them skip with sampleTablesMissing().
QString sampleTablesDir();
QString sampleTablesMissing();
