#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

// CREATE TABLE statements of the delivered empty data file. It already has the columns the
// upgrade adds, so the upgrade is a no-op on it.
std::vector<std::string> deliveredSchema();
// The same without the upgrade's four columns and the activity record: the shape of files written
// by older releases.
std::vector<std::string> olderSchema();
// The activity record's table and its indexes, part of both the delivered file and the upgrade.
const std::vector<std::string>& activitySchema();

// The statements that bring older files up to date, each run by itself: the four columns of users,
// then the activity record.
const std::vector<std::string>& upgradeStatements();

} // namespace vendrel::store
