#pragma once
#include <iosfwd>
#include <string>

#include "engine/support/FileUtils.h"
#include "engine/support/XMLClass.h"
#include "engine/support/XMLParser.h"
#include "net/LanBroadcast.h"

class GameConfig;

// What save() copies into the configuration just before writing: the sound
// manager's effects and voices volumes and the cameras' scan height offsets
// (scan kinds 0 order, 1 bow, 2 magic). The caller gathers them, so the
// configuration needs neither the sound manager nor the cameras; they start
// as the configuration holds them, so what the caller does not gather is
// written back as it was read.
struct TConfigLiveValues {
    explicit TConfigLiveValues(const GameConfig& config);

    float volume;
    float volumeVoices;
    float scanHeightOffsets[3];
};

// The settings that outlast a run, stored as the attributes of the one "config"
// element of "data/config.xml". Fields are named after their attributes.
//
// The constructor values hold while no "config" element has been read (no
// file, a file malformed before the element, no such element); once one is
// read, every attribute it lacks takes its row default instead (the file names
// become "data/quality_levels.xml" and "data/input.xml", the player "unnamed").
class GameConfig : public CXMLParser, public CXMLClass<GameConfig> {
public:
    static constexpr const char* kFileName = kConfigFileName;

    GameConfig() = default;

    static void registerAttributes(CAttributeTable<GameConfig>& table);

    // Reads every "config" element met; other elements are ignored.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;

    // Copies the live values in and writes the file, replacing the old one only
    // once the new one is complete. A failure is reported and leaves both the
    // file and the values in memory as they were.
    bool save(const TConfigLiveValues& live, const std::string& path = kFileName);
    // The file's text: the XML declaration and the "config" element.
    void write(std::ostream& stream) const;

    int screen_width = 640;
    int screen_height = 480;
    bool fullscreen = false;
    bool vsync = false;
    // Kept and saved; nothing limits the frame rate by it.
    int max_fps = 60;
    int texture_quality = -1;
    std::string quality_level_filename;
    bool show_info_messages = false;
    int net_port = 7777;
    // Where the join screen's LAN query goes; 127.0.0.1 finds the servers of
    // this machine only.
    std::string net_lan_broadcast_address = kDefaultLanBroadcastAddress;
    float net_rate = 10.0f;
    int net_tcp_buffer_size = 8192;
    int net_udp_buffer_size = 1400;
    std::string input_file;
    float volume = 0.75f;
    float volume_voices = 0.75f;
    float order_scan_height_offset = 2.5f;
    float bow_scan_height_offset = 2.5f;
    float magic_scan_height_offset = 2.5f;
    bool can_use_console = true;
    std::string user_name;
    std::string locale = "es";
    // The program's file version; set by the application, never in the file.
    std::string version;

private:
    void takeLiveValues(const TConfigLiveValues& live);
};
