/*
 * appendPath splits one chosen path, hands its name to the list box and NameList, and its folder
 * to PathList, keeping the lists aligned.
 */
#include "selection/picklist.h"

namespace selection {

void appendPath(std::string_view path, std::vector<std::string> &NameList, std::vector<std::string> &PathList,
                const std::function<void(const std::string &name)> &addItem, PathStyle style)
{
    PathParts parts = splitPath(path, style);
    addItem(parts.name);
    NameList.push_back(parts.name);
    PathList.push_back(std::move(parts.folder));
}

} // namespace selection
