#pragma once

#include <istream>
#include <map>
#include <set>

#include "scenefile/byte_string.h"

// Section names, and values under the composite key section "/" key. Insertion
// never replaces: the first name or value stays.
using SectionSet = std::set<ByteString>;
using EntryMap = std::map<ByteString, ByteString>;

// The whole stream with "//" comments cut from each line and tab, LF, CR and
// space dropped everywhere; the lines are joined with nothing between them.
ByteString readSceneText(std::istream& in);

// Reads the stream to its end and parses its cleaned text into the containers,
// adding to what they hold. On malformed text (or a text too large to hold)
// both containers are emptied and the result is false.
bool parseSceneText(std::istream& in, EntryMap& entries, SectionSet& sections);
