// The coding of single values (strings, numbers, booleans, dates) to and
// from an element's text, in the C locale whatever the process locale is.
#pragma once

#include <libxml/tree.h>

#include <optional>
#include <string>

#include "soap-client/DataType.h"

namespace soap {

// The element is named prefix:name, or name alone when prefix is null or empty.
xmlNodePtr WriteString(xmlDocPtr doc, const std::string& value, const char* name, const char* prefix);
xmlNodePtr WriteNumber(xmlDocPtr doc, double value, const char* name, const char* prefix);
xmlNodePtr WriteBoolean(xmlDocPtr doc, bool value, const char* name, const char* prefix);
xmlNodePtr WriteDate(xmlDocPtr doc, Instant value, const char* name, const char* prefix);

// An element without text reads as an absent string.
std::optional<std::string> ReadString(xmlNodePtr element);
// The leading decimal number of the text; 0 when there is none.
double ReadNumber(xmlNodePtr element);
// Exactly "true" or "false"; anything else is absent.
std::optional<bool> ReadBoolean(xmlNodePtr element);
// An ISO 8601 date, with or without a time and a zone; a time without a
// zone is local time.
std::optional<Instant> ReadDate(xmlNodePtr element);

// The text forms alone.
std::string NumberText(double value);
double NumberFromText(const std::string& text);
std::string DateText(Instant value);
std::optional<Instant> DateFromText(const std::string& text);

// The element's text content with references resolved ("" when it has none).
std::string TextContent(xmlNodePtr node);
// The local name of a node (its name without prefix).
std::string LocalName(xmlNodePtr node);

}  // namespace soap
