#include "insightcells.h"

std::string_view TrimmedValue(std::string_view cell)
{
    const size_t begin = cell.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    return cell.substr(begin, cell.find_last_not_of(' ') - begin + 1);
}

void ProtocolPortKey(const RowCells &cells, std::string &key)
{
    key.clear();
    const std::string_view port = TrimmedValue(cells[ColPortTo]);
    if (port.empty())
        return;
    key.append(TrimmedValue(cells[ColProtocol]));
    key.push_back('/');
    key.append(port);
}
