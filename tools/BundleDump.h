#pragma once
// Readable JSON views of bundle files, for people who make or inspect content.

#include <optional>
#include <string>

#include "platform/Data.h"
#include "platform/PropertyList.h"

namespace BundleDump {
// A game-data container is unwrapped first; its payload, or the file itself,
// must be a property list. A keyed archive is shown as its object graph
// (class names, keys and values; an object referred to more than once carries
// "$id" where it first appears and is "{"$ref": id}" everywhere else).
// Nothing when the bytes are none of these.
std::optional<std::string> dumpFile(const Data& bytes);
std::string toJson(const PlistValue& value);
std::string keyedArchiveToJson(const PlistValue& archive);
bool isKeyedArchive(const PlistValue& value);
}  // namespace BundleDump
