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

// The schema version of the file this release writes, recorded in the file as PRAGMA user_version.
// Files of older releases record none (0).
inline constexpr int SchemaVersion = 2;

// One step of the upgrade: the statements that bring a file of the version before to this one.
struct SchemaStep {
    int version;
    std::vector<std::string> statements;
};

// The steps from the first layout to SchemaVersion, in order: the columns of users that older files
// lack (ADD COLUMN, generated from the column table), then the activity record.
const std::vector<SchemaStep>& upgradeSteps();

} // namespace vendrel::store
