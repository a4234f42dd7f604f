// The production system's address: a URL template from the proof's colour-server entry, with
// placeholders in braces that the send command fills in, each value percent-encoded.
//
// | placeholder        | value                                              |
// | {lumorafilename}   | the document's path                                |
// | {computername}     | the computer name                                  |
// | {username}         | the user name                                      |
// | {release}          | pages whose first plug-in stamp is Approved        |
// | {reject}           | pages whose first plug-in stamp is Rejected        |
// | {release_but}      | pages whose first plug-in stamp is Approved-but    |
//
// Page lists are 1-based page numbers joined by commas ("2,5"). Placeholders match exactly (braces
// included, letter case counts). Any other brace text, and a "{" without a "}", stays in the
// address as written.
//
// The expanded address may carry a user name and password (the document's own): callers never log
// or show it.
#ifndef LUMORA_PLUGIN_JMF_URL_H
#define LUMORA_PLUGIN_JMF_URL_H

#include "host/host_abi.h"
#include "rtl/text/string_desc.h"

// The six values, raw (16-bit), in the order of the table above.
struct Jmf_url_values {
    const String_desc* file_name = nullptr;
    const String_desc* computer_name = nullptr;
    const String_desc* user_name = nullptr;
    const String_desc* approved_pages = nullptr;
    const String_desc* rejected_pages = nullptr;
    const String_desc* approved_but_pages = nullptr;
};

// Percent-encoding of an 8-bit value: "A" to "Z", "a" to "z", "0" to "9", "-", "." and "_" stay;
// every other byte becomes "%" and its value in two lower-case hexadecimal digits (a blank gives
// "%20", "," gives "%2c", byte 0xE4 gives "%e4", byte 0x05 gives "%05"). Answers 1.
int jmf_percent_encode(const String_desc* value, String_desc* out);
// The same for a 16-bit value: encoded over its ANSI (Windows-1252) form, the result 16-bit again.
int jmf_percent_encode_w(const String_desc* value, String_desc* out);

// Expands the 16-bit template with the values, each percent-encoded (null values are empty).
void jmf_expand_template(const String_desc* url_template, const Jmf_url_values& values, String_desc* out);

// Expands the template for a document: its page lists of the three stamp kinds, and the given path,
// computer and user names (all 16-bit). `out` (may be null) receives the address.
void jmf_expand_server_url(host_abi::Doc doc, const String_desc* url_template, const String_desc* path,
                           const String_desc* computer_name, const String_desc* user_name, String_desc* out);

#endif  // LUMORA_PLUGIN_JMF_URL_H
