#include "zeltdiff.hpp"

namespace zelt {

int CompareScripts(const ScriptInput&, const ScriptInput&, TextOutput& out)
{
    WriteErrorMessage(out, "Error: Not built yet.");
    return CompareTrouble;
}

int RunZeltdiff(const std::vector<std::string>&, TextOutput& out)
{
    WriteErrorMessage(out, "Error: Not built yet.");
    return CompareTrouble;
}

}  // namespace zelt
