/*
 * Turns a digest into hexadecimal text and logs it; a failed digest gives an empty text.
 */
#include "updater/Md5.h"

#include <cstdio>

#include <openssl/evp.h>

#include "updater/Logger.h"

std::string ComputeMd5(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    std::string digits;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) == 1) {
        for (unsigned int i = 0; i < length; ++i) {
            // Two digits and the terminating zero; %02x keeps leading zeros, so byte 10 becomes
            // "0a".
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", digest[i]);
            digits += pair;
        }
    }
    LogLine("Md5 computed is : " + digits);
    return digits;
}
