#pragma once

#include <QString>

// The folder of the engine-written sample tables: $TESSARY_PARADOX_SAMPLES, else
// ../shared/paradox-samples beside the checkout (they live outside the repository).
QString paradoxSamplesDir();
