#include "foundation/ui/application_help.h"

#include <utility>

namespace foundation {
namespace {

ApplicationHelpHandler& Handler()
{
    static ApplicationHelpHandler handler;
    return handler;
}

} // namespace

void SetApplicationHelpHandler(ApplicationHelpHandler Handler_) { Handler() = std::move(Handler_); }

void ShowApplicationHelp(int HelpContext, const QString& HelpFile)
{
    if (Handler())
        Handler()(HelpContext, HelpFile);
}

} // namespace foundation
