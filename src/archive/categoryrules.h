#pragma once

#include "archive/archivejob.h"
#include "base/categorytable.h"

// The selection rule of each category of the table: the Archive Job's category its archive item,
// the Auto Run cycle and the upload flows run. A category without one does not compile.
const ArchiveCategory &archiveRule(CategoryId id);
