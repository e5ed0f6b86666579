// The host firewall's questions on a machine without a firewall interface:
// the profile never opens, so nothing can block the game and nothing is
// enabled, whatever the name.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "net/FirewallAccess.h"

TEST(FirewallAccess, WithoutAFirewallEveryQuestionAnswersAsAFailedOne)
{
    const struct {
        const char* question;
        std::function<bool(const CFirewallAccess&)> ask;
    } cases[] = {
        {"open", [](const CFirewallAccess& access) { return access.open(); }},
        {"canBlock", [](const CFirewallAccess& access) { return access.canBlock(); }},
        {"enableApp the game's name",
         [](const CFirewallAccess& access) { return access.enableApp(CFirewallAccess::kApplicationName); }},
        {"enableApp without a name", [](const CFirewallAccess& access) { return access.enableApp(""); }},
    };
    const CFirewallAccess access;
    for (const auto& c : cases) {
        EXPECT_FALSE(c.ask(access)) << c.question;
        EXPECT_FALSE(c.ask(access)) << c.question << " asked again";
    }
    EXPECT_STREQ(CFirewallAccess::kApplicationName, "Velmora - Kessendor");
}
