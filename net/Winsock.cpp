/*
 * Reports success at once, without touching any socket state.
 */
#include "net/Winsock.h"

int startWinsock()
{
    return 0;
}
