// Changes between two texts of the registry file, by key: the value lines
// added and removed under each key.
#pragma once

#include <string>
#include <vector>

std::vector<std::string> registryChanges(const std::string &before, const std::string &after);
