#pragma once
// The product's version and the web addresses of the product's and the maker's sites, in one
// place. Those sites have no public host: their names stay under the reserved .invalid domain,
// so the version check fails at once and the pages open nowhere until real hosts are set here.

// The running program's version, which the version check sends and compares against.
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 7;
inline constexpr int kVersionBuild = 177;

// Placeholder hosts (RFC 6761: names under .invalid never resolve).
inline constexpr char kProductWebHost[] = "www.corvane.invalid";
inline constexpr char kMakerWebHost[] = "www.halvick.invalid";

inline constexpr char kVersionCheckUrl[] = "http://www.corvane.invalid/versioncheck/";
inline constexpr char kHomePageUrl[] = "http://www.corvane.invalid/";
inline constexpr char kFeedbackPageUrl[] = "http://www.corvane.invalid/feedback/";
inline constexpr char kManualPageUrl[] = "http://www.corvane.invalid/help/manual/";
inline constexpr char kDownloadPageUrl[] = "https://www.corvane.invalid/download.opp";
inline constexpr char kUpgradePageUrl[] = "http://www.halvick.invalid/CRV/upgrade/";
