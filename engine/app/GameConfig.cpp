/*
 * Ties the configuration's fields to the attributes of one XML element, for reading and for
 * writing. Saving merges the values changed during play into a copy, renders that copy to text in
 * memory and hands the finished text over to replace the file.
 */
#include "engine/app/GameConfig.h"

#include <locale>
#include <ostream>
#include <sstream>

#include "engine/support/AtomicFile.h"
#include "engine/support/Log.h"

// The array order is order, bow, magic; takeLiveValues reads it back by the same indices, so the
// two must change together.
TConfigLiveValues::TConfigLiveValues(const GameConfig& config)
    : volume(config.volume), volumeVoices(config.volume_voices),
      scanHeightOffsets{config.order_scan_height_offset, config.bow_scan_height_offset, config.magic_scan_height_offset}
{
}

// The attribute names are the file's format, so renaming one cuts off the value in existing files.
// The version field has no entry here: the application sets it after parsing.
void GameConfig::registerAttributes(CAttributeTable<GameConfig>& table)
{
    table.setElementName("config")
        .addInt("screen_width", &GameConfig::screen_width, 640)
        .addInt("screen_height", &GameConfig::screen_height, 480)
        .addBool("fullscreen", &GameConfig::fullscreen, false)
        .addBool("vsync", &GameConfig::vsync, false)
        .addInt("max_fps", &GameConfig::max_fps, 60)
        .addString("quality_level_filename", &GameConfig::quality_level_filename, "data/quality_levels.xml")
        .addInt("texture_quality", &GameConfig::texture_quality, -1)
        .addString("input_file", &GameConfig::input_file, "data/input.xml")
        .addInt("net_port", &GameConfig::net_port, 7777)
        .addString("net_lan_broadcast_address", &GameConfig::net_lan_broadcast_address, kDefaultLanBroadcastAddress)
        .addFloat("net_rate", &GameConfig::net_rate, 10.0f)
        .addInt("net_tcp_buffer_size", &GameConfig::net_tcp_buffer_size, 8192)
        .addInt("net_udp_buffer_size", &GameConfig::net_udp_buffer_size, 1400)
        .addString("user_name", &GameConfig::user_name, "unnamed")
        .addString("locale", &GameConfig::locale, "es")
        .addFloat("volume", &GameConfig::volume, 0.75f)
        .addFloat("volume_voices", &GameConfig::volume_voices, 0.75f)
        .addFloat("order_scan_height_offset", &GameConfig::order_scan_height_offset, 2.5f)
        .addFloat("bow_scan_height_offset", &GameConfig::bow_scan_height_offset, 2.5f)
        .addFloat("magic_scan_height_offset", &GameConfig::magic_scan_height_offset, 2.5f)
        .addBool("can_use_console", &GameConfig::can_use_console, true)
        .addBool("show_info_messages", &GameConfig::show_info_messages, false);
}

void GameConfig::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    // Any other element is ignored and leaves the fields as they are.
    if (name == "config")
        readAttributes(attributes, *this);
}

// Only these five values change during play; the rest, such as the screen size, keep what this
// object already holds.
void GameConfig::takeLiveValues(const TConfigLiveValues& live)
{
    volume = live.volume;
    volume_voices = live.volumeVoices;
    order_scan_height_offset = live.scanHeightOffsets[0];
    bow_scan_height_offset = live.scanHeightOffsets[1];
    magic_scan_height_offset = live.scanHeightOffsets[2];
}

void GameConfig::write(std::ostream& stream) const
{
    stream << getXMLHeader();
    writeElement(stream, *this);
}

bool GameConfig::save(const TConfigLiveValues& live, const std::string& path)
{
    GameConfig updated(*this);
    updated.takeLiveValues(live);
    std::ostringstream text;
    // Set before writing, because a global locale could turn 0.75 into "0,75" or group the digits
    // of 8192.
    text.imbue(std::locale::classic());
    updated.write(text);
    std::string error;
    if (!replaceFileContents(path, text.str(), error)) {
        logWarning("GameConfig: the configuration was not saved (%s)", error.c_str());
        return false;
    }
    // Reached only once the file is replaced; after a failure this object keeps its earlier
    // values.
    takeLiveValues(live);
    return true;
}
