#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

// CREATE TABLE statements of the delivered empty data file. It already has the columns the
// upgrade adds, so the upgrade is a no-op on it.
std::vector<std::string> deliveredSchema();
// The same without the upgrade's four columns: the shape of files written by older releases.
std::vector<std::string> olderSchema();

// The statements that bring older files up to date, each run by itself.
const std::vector<std::string>& upgradeStatements();

} // namespace vendrel::store
