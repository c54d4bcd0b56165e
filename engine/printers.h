// The default printers: the reference wording of every error, warning and
// event. vkt_set_handlers(nullptr, nullptr) installs them.
#pragma once

#include <cstdio>
#include <string>

#include "engine/codes.h"
#include "engine/session.h"

void vkt_default_error_handler(VKTSession *session, int32_t code, void *data);
int32_t vkt_default_event_handler(VKTSession *session, int32_t event, void *data);

// Where the default printers write (standard output and error by default).
void vkt_set_default_streams(FILE *output, FILE *error);

struct VKTErrorText {
  std::string text;
  bool error_stream = true;  // false: standard output
};

// The default text of an error or warning; `error_number` is the errno for
// the system error lines.
VKTErrorText vkt_error_text(const VKTSession *session, int32_t code, const void *data,
                            int error_number);

// The default text of an event (empty for events that print nothing).
std::string vkt_event_text(const VKTSession *session, int32_t event, const void *data);

// The hop-line piece of one probe (event 17).
std::string vkt_hop_reply_text(const VKTSession *session, const HopReplyInfo &info);

// A host name and its dotted address, or the dotted address alone.
std::string vkt_address_form(const VKTSession *session, uint32_t address);

// A time as "%d-%b-%y %H:%M:%S %Z", in local time or UTC by local_time.
std::string vkt_time_text(const VKTSession *session, VKTTime time);
