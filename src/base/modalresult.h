#pragma once

// The platform's integer modal results; callers compare them as numbers.
namespace ModalResult {
constexpr int None = 0;
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
constexpr int NoToAll = 9;
constexpr int YesToAll = 10;
} // namespace ModalResult
