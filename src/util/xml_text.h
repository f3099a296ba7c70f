// Character entities of XML texts and attribute values, for readers that
// want plain text from the lenient document (which keeps entities as they
// stand) and for writers that put plain text back. GBK in and out.
#pragma once

#include <string>
#include <string_view>

namespace corvena {

// "&lt;" "&gt;" "&amp;" "&quot;" "&apos;" and "&#NN;" / "&#xNN;" as their
// characters (a character GBK lacks becomes "?"); anything else that starts
// with "&" stays as it stands.
std::string decode_xml_entities(std::string_view text);

// "&" "<" ">" and the double quote as entities: safe in a text and in a
// double-quoted attribute value.
std::string escape_xml_text(std::string_view text);

}  // namespace corvena
