// Bulk whois lookups: up to 1024 addresses in one exchange with RIPE RIS,
// Team Cymru or Quillnet (Quillnet also with positions).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/whois.h"

constexpr int BULK_MAX = 1024;

struct BulkLookup {
  std::array<uint32_t, BULK_MAX> ip{};   // network order; filled by the caller
  std::array<uint32_t, BULK_MAX> asn{};  // 0 = unknown
  std::array<std::array<char, 32>, BULK_MAX> netname{};
  std::array<std::array<char, 100>, BULK_MAX> orgname{};
  std::array<char, 1024> app_id{};  // application id of the Quillnet query
  int32_t count = 0;                // addresses in use, 1..1024
};

struct BulkGeoLookup : BulkLookup {
  std::array<double, BULK_MAX> latitude{};
  std::array<double, BULK_MAX> longitude{};
  std::array<std::array<char, 50>, BULK_MAX> country{};
  std::array<std::array<char, 50>, BULK_MAX> region{};
  std::array<std::array<char, 50>, BULK_MAX> city{};
  int32_t geo_found = 0;  // geolocation lines found in the reply
};

// 0 parsed, -1 no reply (every AS number in use 0).
int ris_bulk_lookup(WhoisContext *context, BulkLookup *lookup);
int cymru_bulk_lookup(WhoisContext *context, BulkLookup *lookup);
int quillnet_bulk_lookup(WhoisContext *context, BulkLookup *lookup);
int quillnet_bulk_geo_lookup(WhoisContext *context, BulkGeoLookup *lookup);

// The query texts and the reply parsers, on text alone.
std::string ris_bulk_query(const BulkLookup &lookup);
std::string cymru_bulk_query(const BulkLookup &lookup);
std::string quillnet_bulk_query(const BulkLookup &lookup);
void ris_bulk_parse(const WhoisContext *context, BulkLookup *lookup, std::string_view reply);
void cymru_bulk_parse(const WhoisContext *context, BulkLookup *lookup, std::string_view reply);
void quillnet_bulk_parse(const WhoisContext *context, BulkLookup *lookup, BulkGeoLookup *geo,
                         std::string_view reply);
