#pragma once

// The agent's files travel inside the setup program as one resource bundle (":/payload/...").
namespace Payload {
// Makes the bundle readable; safe to call more than once. False when it is missing or damaged.
bool load();
} // namespace Payload
