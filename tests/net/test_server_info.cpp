/*
 * Checks the fixed byte layout of server records by writing them to raw arrays, comparing bytes at
 * known offsets and reading them back. The LAN record is the same server info with the sender's
 * address and a time added. The other tests cover input that may be malformed: records of the
 * wrong size, texts without a terminator, bad address texts and level folders that lead out of the
 * data folder.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "net/ServerInfo.h"

TEST(ServerInfo, RecordLayoutIsLittleEndianFieldByField)
{
    TServerInfo info;
    info.setName("data/Levels/demo/");
    info.setRules("skirmish");
    info.word1 = 0x0102;
    info.word2 = -2;
    info.maxPlayers = 0x01020304;
    info.playerCount = 3;
    uint8_t bytes[TServerInfo::kSize];
    // Starting from 0xAA makes a byte that write leaves alone stand out, which is how missing zero
    // fill would be noticed.
    std::memset(bytes, 0xAA, sizeof bytes);
    info.write(bytes);

    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), "data/Levels/demo/");
    // The name has 17 characters, so its terminator is at 17, while its field runs to 127. The two
    // words follow in two bytes each, low byte first: 0x0102 as 02 01 and -2 as FE FF.
    EXPECT_EQ(bytes[17], 0);
    EXPECT_EQ(bytes[127], 0) << "the name field is zero-filled";
    EXPECT_EQ(bytes[128], 0x02);
    EXPECT_EQ(bytes[129], 0x01);
    EXPECT_EQ(bytes[130], 0xFE);
    EXPECT_EQ(bytes[131], 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 132)), "skirmish");
    EXPECT_EQ(bytes[163], 0);
    const uint8_t players[8] = {4, 3, 2, 1, 3, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes + 164, players, 8), 0);

    TServerInfo readBack;
    ASSERT_TRUE(TServerInfo::read(bytes, sizeof bytes, readBack));
    uint8_t again[TServerInfo::kSize];
    readBack.write(again);
    EXPECT_EQ(std::memcmp(bytes, again, sizeof bytes), 0);
}

TEST(ServerInfo, DefaultsAndWrongSizes)
{
    const TServerInfo fresh;
    EXPECT_EQ(fresh.word1, 1);
    EXPECT_EQ(fresh.word2, 1);
    EXPECT_EQ(fresh.maxPlayers, 4);
    EXPECT_EQ(fresh.playerCount, 0);

    // One byte longer than a record, so the call with the larger size still stays inside the
    // array.
    uint8_t bytes[TServerInfo::kSize + 1] = {};
    TServerInfo info;
    info.setName("kept");
    EXPECT_FALSE(TServerInfo::read(bytes, TServerInfo::kSize - 1, info));
    EXPECT_FALSE(TServerInfo::read(bytes, TServerInfo::kSize + 1, info));
    EXPECT_EQ(info.getName(), "kept");
}

// A peer may fill a text field to its end without a terminating zero: it is
// read up to the field's length, never into the next field, and written back
// cut so that it ends with a zero again.
TEST(ServerInfo, TextsWithoutTerminatorStopAtTheirField)
{
    uint8_t bytes[TServerInfo::kSize];
    std::memset(bytes, 'n', TServerInfo::kNameSize);
    // The bytes behind both texts are not zero, so a read running past its field would find no
    // early end and return too long a text.
    std::memset(bytes + 128, 0x01, 4);
    std::memset(bytes + 132, 'r', TServerInfo::kRulesSize);
    std::memset(bytes + 164, 0x7F, 8);
    TServerInfo info;
    ASSERT_TRUE(TServerInfo::read(bytes, sizeof bytes, info));
    EXPECT_EQ(info.getName(), std::string(128, 'n'));
    EXPECT_EQ(info.getRules(), std::string(32, 'r'));

    uint8_t written[TServerInfo::kSize];
    info.write(written);
    // The last byte of each field goes to the zero, so 127 of the 128 name characters and 31 of
    // the 32 rules characters survive.
    EXPECT_EQ(written[127], 0);
    EXPECT_EQ(written[163], 0);
}

TEST(ServerInfo, LanRecordCarriesSenderAndTime)
{
    TLanServerInfo server;
    server.info.setName("data/Levels/demo/");
    server.sender = stringToAddress("192.168.1.20", 7777);
    server.lastHeard = 12.5f;
    uint8_t bytes[TLanServerInfo::kSize];
    server.write(bytes);
    // The family is stored low byte first but the port high byte first: 7777 is 0x1E61, so 1E 61.
    // Eight zeros fill the address up to 16 bytes.
    const uint8_t address[16] = {2, 0, 0x1E, 0x61, 192, 168, 1, 20, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes + 172, address, 16), 0) << "family, port and address in network order";

    TLanServerInfo readBack;
    ASSERT_TRUE(TLanServerInfo::read(bytes, sizeof bytes, readBack));
    EXPECT_EQ(readBack.info.getName(), "data/Levels/demo/");
    EXPECT_EQ(addressToString(readBack.sender), "192.168.1.20");
    EXPECT_EQ(readBack.sender.port, 7777);
    EXPECT_EQ(readBack.lastHeard, 12.5f);
    EXPECT_FALSE(TLanServerInfo::read(bytes, TServerInfo::kSize, readBack));
}

TEST(ServerInfo, AddressTexts)
{
    struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},         {"255.255.255.255", "255.255.255.255"},
        {"10.0.200.7", "10.0.200.7"},       {"256.1.1.1", "0.0.0.0"},
        {"1.2.3", "0.0.0.0"},               {"1.2.3.4x", "0.0.0.0"},
        {"localhost", "0.0.0.0"},           {"", "0.0.0.0"},
    };
    for (const auto& test : cases) {
        const TSocketAddress address = stringToAddress(test.text, 99);
        EXPECT_EQ(addressToString(address), test.expected) << test.text;
        EXPECT_EQ(address.port, 99);
        EXPECT_EQ(address.family, TSocketAddress::kFamilyInet);
    }
}

TEST(ServerInfo, APeersLevelFolderStaysInsideTheDataFolder)
{
    CWarningRecorder warnings;
    TServerInfo info;
    info.setName("data/Levels/demo/");
    EXPECT_EQ(info.resolveLevelFolder(), "data/Levels/demo/");
    // Beginning with data/ is not enough: data/Levels/../../bin/ climbs back two folders and ends
    // in bin/, beside the data folder. A refused name gives an empty result.
    for (const char* hostile : {"../outside/", "/etc/", "data/../../x/", "data/Levels/../../bin/", "test_net",
                                "C:\\Windows\\", ""}) {
        info.setName(hostile);
        EXPECT_EQ(info.resolveLevelFolder(), "") << hostile;
    }
    EXPECT_TRUE(warnings.any("outside"));
}
