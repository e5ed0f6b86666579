#include "net/FirewallAccess.h"

bool CFirewallAccess::canBlock() const
{
    // Without a profile there is nothing that could block.
    return open();
}

bool CFirewallAccess::enableApp(const std::string& name) const
{
    (void)name;
    return open();
}
