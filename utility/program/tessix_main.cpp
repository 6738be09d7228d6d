// tessix: the product's maintenance utility. One verb per run; the answer is the
// exit code.
#include "utility/program/utility_run.h"

#include <string>
#include <vector>

int main(int Count, char** Arguments)
{
    std::vector<std::string> Parameters(Arguments + 1, Arguments + Count);
    return utility::RunUtility(Parameters, utility::TUtilityFacts::FromSystem(Count > 0 ? Arguments[0] : "tessix"));
}
