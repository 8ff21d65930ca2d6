// The README's list of walk commands against the driver's table: one row per
// command, in the table's order, each opening with the command's usage line
// and describing it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/Walkthrough.h"

namespace {

struct Row {
    std::string usage;
    bool described;
};

// The rows between the README's two markers of the list: a line indented by
// four spaces opens a row, its usage in the columns before 30 and the
// description from column 30 (a longer usage stands alone on its line); the
// deeper lines after it go on describing the command.
std::vector<Row> readmeRows(const std::string& text) {
    constexpr size_t kIndent = 4, kDescription = 30;
    std::istringstream in(text);
    std::vector<Row> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("<!-- The rows below follow the driver's table", 0) == 0) inside = true;
        if (line.rfind("<!-- End of the rows", 0) == 0) break;
        if (!inside || line.rfind("    ", 0) != 0) continue;
        if (line.size() > kIndent && line[kIndent] != ' ') {
            if (line[kIndent] == '#') continue;  // the comment row
            const bool columns = line.size() < kDescription || line[kDescription - 1] == ' ';
            std::string usage = line.substr(kIndent, columns ? kDescription - 1 - kIndent : std::string::npos);
            usage.erase(usage.find_last_not_of(' ') + 1);
            rows.push_back({usage, columns && line.size() > kDescription && line[kDescription] != ' '});
        } else if (!rows.empty() && line.find_first_not_of(' ') != std::string::npos) {
            rows.back().described = true;
        }
    }
    return rows;
}

}  // namespace

TEST(WalkCommandList, TheReadmeListsTheTableRowForRow) {
    std::ifstream file(std::string(ADVENTURE_SOURCE_DIR) + "/README.md");
    ASSERT_TRUE(file) << "no README.md";
    std::stringstream text;
    text << file.rdbuf();
    const std::vector<Row> rows = readmeRows(text.str());

    std::vector<std::string> listed, usages;
    for (const Row& row : rows) {
        listed.push_back(row.usage);
        EXPECT_TRUE(row.described) << "the README's row " << row.usage << " says nothing of the command";
    }
    for (const WalkCommandKind& kind : Walkthrough::commands()) usages.emplace_back(kind.usage);
    EXPECT_EQ(listed, usages);
}

TEST(WalkCommandList, EachUsageLineOpensWithItsOwnUniqueName) {
    std::set<std::string_view> names;
    for (const WalkCommandKind& kind : Walkthrough::commands()) {
        SCOPED_TRACE(std::string(kind.name));
        EXPECT_TRUE(names.insert(kind.name).second) << "two rows of one name";
        EXPECT_EQ(kind.usage.substr(0, kind.name.size()), kind.name);
        EXPECT_TRUE(kind.usage.size() == kind.name.size() || kind.usage[kind.name.size()] == ' ');
    }
}

TEST(WalkCommandList, ACommandWhoseUsageIsItsNameAloneRefusesAnyWord) {
    int bare = 0;
    for (const WalkCommandKind& kind : Walkthrough::commands()) {
        if (kind.usage != kind.name) continue;
        SCOPED_TRACE(std::string(kind.name));
        ++bare;
        const std::string line(kind.name);
        std::string error;
        EXPECT_FALSE(Walkthrough::parse("settle\n" + line + " 1\n", &error));
        EXPECT_EQ(error, "line 2: " + line + " takes nothing");
        EXPECT_TRUE(Walkthrough::parse(line + "\n", &error)) << error;
    }
    EXPECT_GT(bare, 10);
}
