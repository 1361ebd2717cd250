#pragma once

// The maker's contact values: every window, message and default that names one takes it from here.
namespace Contact {
inline constexpr char CompanyName[] = "Kestrune SYSTEMS";
inline constexpr char WebSite[] = "https://www.kestrune.example";
inline constexpr char SalesEmail[] = "sales@kestrune.example";
inline constexpr char SupportEmail[] = "support@kestrune.example";
inline constexpr char FtpSite[] = "ftp.kestrune.example";
inline constexpr char AddressLine1[] = "120 Harbour Point Drive";
inline constexpr char AddressLine2[] = "Port Alder, WA 98012";
inline constexpr char Voice[] = "(555) 014-2200";
inline constexpr char Fax[] = "(555) 014-2201";
inline constexpr char CopyrightLine[] = "Copyright 2026 Kestrune SYSTEMS";
} // namespace Contact
