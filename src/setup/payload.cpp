#include "setup/payload.h"

#include <QResource>

// The bundle is built with the setup program (rcc --binary) and linked in as it is.
__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        ".globl tessary_setup_payload\n"
        ".hidden tessary_setup_payload\n"
        "tessary_setup_payload:\n"
        ".incbin \"" TESSARY_SETUP_PAYLOAD "\"\n"
        ".byte 0\n"
        ".popsection\n");
extern "C" const unsigned char tessary_setup_payload[];

namespace Payload {

bool load()
{
    static const bool loaded = QResource::registerResource(tessary_setup_payload);
    return loaded;
}

} // namespace Payload
