#include "net/NetManager.h"

CNetManager::CNetManager() : session(std::make_unique<CNetSession>()) {}
