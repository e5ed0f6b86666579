/*
 * Converts static meshes between the IMesh byte layout and TIMeshFile, in both directions. Reading
 * runs through one CIMeshReader whose offset moves on from section to section, so the helpers have
 * to be called in file order, and the version decides which sections are there. A helper returns
 * false at its first failure, and the reason lands in the caller's error string, which the reader
 * shares by reference. writeIMesh walks the same sections in the same order but validates nothing,
 * so a change to the layout has to be made on both sides.
 */
#include "engine/StaticMeshes/IMeshFile.h"

#include "engine/support/FileUtils.h"

#include <cstring>
#include <fstream>

#include <algorithm>

namespace {

// Little-endian reads over the bytes of one file. The first failed read
// stops the reader: every later read fails too, and `error` keeps the first
// reason.
class CIMeshReader {
public:
    // Neither the bytes nor the error string is copied, so both must outlive the reader. The
    // string must be empty at the start, because a leftover message counts as a failed read.
    CIMeshReader(const uint8_t* data, size_t size, std::string& error) : data(data), size(size), error(error) {}

    bool ok() const { return error.empty(); }
    size_t left() const { return size - offset; }

    // The result is false in every case, so a caller can record the reason and leave in one return
    // statement. The reason must not be empty, since ok() looks at nothing else.
    bool fail(const std::string& reason)
    {
        if (error.empty())
            error = reason;
        return false;
    }

    bool readInt(int32_t& value, const char* what)
    {
        uint32_t bits = 0;
        if (!readBits(bits, 4, what))
            return false;
        // The bit pattern is kept: four bytes of 255 give -1, which readCount then refuses as
        // negative.
        value = int32_t(bits);
        return true;
    }
    bool readFloat(float& value, const char* what)
    {
        uint32_t bits = 0;
        if (!readBits(bits, 4, what))
            return false;
        // Copying the bits avoids reading an integer through a float pointer, which the language
        // does not allow. Any pattern is accepted, NaN and infinity included.
        std::memcpy(&value, &bits, 4);
        return true;
    }
    bool readShort(uint16_t& value, const char* what)
    {
        uint32_t bits = 0;
        if (!readBits(bits, 2, what))
            return false;
        value = uint16_t(bits);
        return true;
    }
    bool readByte(uint8_t& value, const char* what)
    {
        uint32_t bits = 0;
        if (!readBits(bits, 1, what))
            return false;
        value = uint8_t(bits);
        return true;
    }
    bool readPoint(TPoint& point, const char* what)
    {
        return readFloat(point.x, what) && readFloat(point.y, what) && readFloat(point.z, what);
    }

    // A count of records of `recordSize` bytes each: not negative, and all of
    // them must fit in what is left of the file.
    bool readCount(int32_t& count, size_t recordSize, const char* what)
    {
        if (!readInt(count, what))
            return false;
        if (count < 0)
            return fail(std::string(what) + " is negative (" + std::to_string(count) + ")");
        // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 100
        // bytes left and records of 12 bytes the limit is 100 / 12 = 8, so a count of 9 is refused
        // before the caller sizes a list from it.
        if (recordSize > 0 && size_t(count) > left() / recordSize)
            return fail(std::string(what) + " " + std::to_string(count) + " runs past the end of the file");
        return true;
    }

    // A run of bytes ended by a zero byte; the zero must lie inside the file.
    bool readString(std::string& text, const char* what)
    {
        if (!ok())
            return false;
        // The search covers just the bytes left, so a string without its zero is refused instead
        // of running on past the data.
        const void* end = std::memchr(data + offset, 0, left());
        if (!end)
            return fail(std::string(what) + " has no ending zero");
        const size_t length = size_t(static_cast<const uint8_t*>(end) - (data + offset));
        text.assign(reinterpret_cast<const char*>(data + offset), length);
        // The extra 1 steps over the ending zero: "ab" moves the offset by 3.
        offset += length + 1;
        return true;
    }

    // A fixed field of `width` bytes holding a name up to its first zero.
    bool readFixedName(std::string& text, size_t width, const char* what)
    {
        if (!ok())
            return false;
        // The whole field must be there before it is searched, because the search below goes by
        // the width and not by the bytes left.
        if (left() < width)
            return fail(std::string(what) + " is cut short");
        const uint8_t* start = data + offset;
        const void* end = std::memchr(start, 0, width);
        if (!end)
            return fail(std::string(what) + " has no ending zero");
        text.assign(reinterpret_cast<const char*>(start), size_t(static_cast<const uint8_t*>(end) - start));
        // The offset moves by the full width however short the name is. A 4-character name in a
        // 32-byte field still uses up 32 bytes, and what follows its zero is ignored.
        offset += width;
        return true;
    }

private:
    bool readBits(uint32_t& bits, size_t bytes, const char* what)
    {
        if (!ok())
            return false;
        // The check comes before any byte is touched, and a failed read leaves the offset where it
        // was. The offset therefore never passes the size, and the unsigned subtraction in left()
        // cannot wrap.
        if (left() < bytes)
            return fail(std::string("file ends inside ") + what);
        bits = 0;
        // The first byte is the lowest: 0x34 then 0x12 gives 0x1234, whatever the byte order of
        // the machine.
        for (size_t i = 0; i < bytes; ++i)
            bits |= uint32_t(data[offset + i]) << (8 * i);
        offset += bytes;
        return true;
    }

    const uint8_t* data;
    size_t size;
    size_t offset = 0;
    std::string& error;
};

// Taking the array by reference fixes its length at 12, so the loop reads exactly the 48 bytes of
// one transform. A failure part way leaves the earlier floats overwritten.
bool readMatrix(CIMeshReader& reader, float (&matrix)[12])
{
    for (float& value : matrix) {
        if (!reader.readFloat(value, "a transform"))
            return false;
    }
    return true;
}

bool readOutlines(CIMeshReader& reader, int version, std::vector<TIMeshOutline>& outlines)
{
    int32_t count = 0;
    // The smallest outline is its point count alone.
    if (!reader.readCount(count, 4, "the outline count"))
        return false;
    outlines.resize(size_t(count));
    for (TIMeshOutline& outline : outlines) {
        int32_t kind = 0;
        // Before version 6 nothing is read here and the kind stays 0. Reading it regardless would
        // take the point count for a kind and shift everything after it.
        if (version >= 6 && !reader.readInt(kind, "an outline kind"))
            return false;
        outline.kind = (kind == 1 || kind == 2) ? kind : 0;
        int32_t points = 0;
        // A point is three floats, hence 12 bytes. A count of zero passes and leaves an outline
        // without points.
        if (!reader.readCount(points, 12, "an outline's point count"))
            return false;
        outline.points.resize(size_t(points));
        for (TPoint& point : outline.points) {
            if (!reader.readPoint(point, "an outline point"))
                return false;
        }
    }
    return true;
}

bool readNamedPoints(CIMeshReader& reader, std::vector<TIMeshNamedPoint>& points)
{
    int32_t count = 0;
    // One record is the 32-byte name and two points of 12 bytes, 56 bytes in all.
    if (!reader.readCount(count, kIMeshPointNameSize + 24, "the named point count"))
        return false;
    points.clear();
    points.resize(size_t(count));
    for (size_t i = 0; i < points.size(); ++i) {
        TIMeshNamedPoint& point = points[i];
        if (!reader.readFixedName(point.name, kIMeshPointNameSize, "a named point's name") ||
            !reader.readPoint(point.position, "a named point") || !reader.readPoint(point.direction, "a named point"))
            return false;
        // Each name is compared with the ones read before it, so every pair is checked once and a
        // name identifies one point at most. The comparison is exact, so names differing in case
        // are distinct. The work grows with the square of the count.
        for (size_t j = 0; j < i; ++j) {
            if (points[j].name == point.name)
                return reader.fail("the named point '" + point.name + "' is given twice");
        }
    }
    return true;
}

bool readCollision(CIMeshReader& reader, TIMeshFile& mesh)
{
    uint8_t present = 0;
    if (!reader.readByte(present, "the collision flag"))
        return false;
    // Any byte other than zero counts as set. When it is zero nothing more belongs to this
    // section, and the collision lists stay empty as readIMesh left them.
    mesh.hasCollision = present != 0;
    if (!mesh.hasCollision)
        return true;
    int32_t vertexCount = 0;
    if (!reader.readCount(vertexCount, 12, "the collision vertex count"))
        return false;
    mesh.collisionVertices.resize(size_t(vertexCount));
    for (TPoint& vertex : mesh.collisionVertices) {
        if (!reader.readPoint(vertex, "a collision vertex"))
            return false;
    }
    int32_t indexCount = 0;
    if (!reader.readCount(indexCount, 2, "the collision index count"))
        return false;
    // Three indices make a triangle, so 7 is refused, and so is 0: a file that sets the flag has
    // to bring at least one triangle.
    if (indexCount == 0 || indexCount % 3 != 0)
        return reader.fail("the collision index count " + std::to_string(indexCount) + " is not a positive multiple of 3");
    mesh.collisionIndices.resize(size_t(indexCount));
    for (uint16_t& index : mesh.collisionIndices) {
        if (!reader.readShort(index, "a collision index"))
            return false;
        // Valid indices run from 0 to vertexCount - 1. As at least one index is required, a vertex
        // count of 0 always ends in a refusal here.
        if (index >= vertexCount)
            return reader.fail("collision index " + std::to_string(index) + " addresses no vertex (" +
                               std::to_string(vertexCount) + " vertices)");
    }
    return true;
}

bool readCoordinates(CIMeshReader& reader, std::vector<float>& set, size_t vertices)
{
    // This is sized before its own bytes are checked, but the vertex count is already bounded:
    // readBody has read 12 bytes for each vertex, and a set needs 8.
    set.resize(vertices * 2);
    for (float& value : set) {
        if (!reader.readFloat(value, "texture coordinates"))
            return false;
    }
    return true;
}

bool readSubMeshes(CIMeshReader& reader, TIMeshBody& body, size_t vertices)
{
    int32_t total = 0;
    int32_t records = 0;
    // The smallest submesh is its material and its index count, 8 bytes. An index takes 2 bytes,
    // so the total is bounded by the rest of the file before memory is reserved for it.
    if (!reader.readCount(total, 2, "the total index count") || !reader.readCount(records, 8, "the submesh count"))
        return false;
    body.indices.reserve(size_t(total));
    body.subMeshes.resize(size_t(records));
    for (TIMeshSubMeshRecord& record : body.subMeshes) {
        int32_t count = 0;
        if (!reader.readInt(record.material, "a submesh material") || !reader.readCount(count, 2, "a submesh index count"))
            return false;
        // The start is taken before the record's own indices are added. Records of 5 and 4 indices
        // get the starts 0 and 5, so the strips lie end to end in one list without overlapping.
        record.firstIndex = int(body.indices.size());
        record.indexCount = count;
        // An excess is caught before the record is read, so the list never outgrows what was
        // reserved. A shortfall can show only after the last record, which is why the total is
        // compared again below.
        if (body.indices.size() + size_t(count) > size_t(total))
            return reader.fail("the submeshes hold more indices than the total " + std::to_string(total));
        for (int32_t i = 0; i < count; ++i) {
            uint16_t index = 0;
            if (!reader.readShort(index, "a submesh index"))
                return false;
            // Strips index the body's own vertices, counted from 0 in each body. A 16-bit index
            // reaches no further than vertex 65535.
            if (index >= vertices)
                return reader.fail("submesh index " + std::to_string(index) + " addresses no vertex (" +
                                   std::to_string(vertices) + " vertices)");
            body.indices.push_back(index);
        }
    }
    if (body.indices.size() != size_t(total))
        return reader.fail("the submeshes hold " + std::to_string(body.indices.size()) + " indices, not the total " +
                           std::to_string(total));
    return true;
}

bool readNames(CIMeshReader& reader, TIMeshBody& body)
{
    int32_t textures = 0;
    // Even the shortest string takes one byte, its ending zero, so a count above the bytes left
    // cannot be true.
    if (!reader.readCount(textures, 1, "the texture count"))
        return false;
    body.textures.resize(size_t(textures));
    for (std::string& name : body.textures) {
        if (!reader.readString(name, "a texture name"))
            return false;
        if (name.empty())
            return reader.fail("a texture name is empty");
    }
    int32_t lightmaps = 0;
    // The number is read as a plain integer and not as a count, because it serves only as a flag:
    // 1, 5 and -1 all mean that exactly one name follows.
    if (!reader.readInt(lightmaps, "the lightmap count"))
        return false;
    body.hasLightmap = lightmaps != 0;
    if (!body.hasLightmap)
        return true;
    if (!reader.readString(body.lightmap, "the lightmap name"))
        return false;
    return !body.lightmap.empty() || reader.fail("the lightmap name is empty");
}

bool readBody(CIMeshReader& reader, TIMeshBody& body)
{
    int32_t vertexCount = 0;
    if (!reader.readCount(vertexCount, 12, "the vertex count"))
        return false;
    const size_t vertices = size_t(vertexCount);
    body.positions.resize(vertices);
    for (TPoint& position : body.positions) {
        if (!reader.readPoint(position, "a vertex position"))
            return false;
    }
    int32_t texVertexCount = 0;
    if (!reader.readInt(texVertexCount, "the texture vertex count") || !reader.readInt(body.uvSetCount, "the uv set count"))
        return false;
    // Positions and texture coordinates share one index, so the two counts must agree. The sets
    // below are then sized from the vertex count alone.
    if (texVertexCount != vertexCount)
        return reader.fail("the texture vertex count " + std::to_string(texVertexCount) + " differs from the vertex count " +
                           std::to_string(vertexCount));
    if (body.uvSetCount != 1 && body.uvSetCount != 2)
        return reader.fail("the uv set count " + std::to_string(body.uvSetCount) + " is neither 1 nor 2");
    if (!readCoordinates(reader, body.uv0, vertices))
        return false;
    if (body.uvSetCount == 2) {
        if (!readCoordinates(reader, body.uv1, vertices))
            return false;
    } else {
        // With one set in the file the second is filled with zeros, so after a successful read
        // both hold two floats per vertex and can be indexed alike.
        body.uv1.assign(vertices * 2, 0.0f);
    }
    int32_t normalCount = 0;
    if (!reader.readCount(normalCount, 12, "the normal count"))
        return false;
    // Normals are all or nothing: a body of 24 vertices brings 24 of them or none, and with none
    // the list stays empty.
    if (normalCount != 0 && normalCount != vertexCount)
        return reader.fail("the normal count " + std::to_string(normalCount) + " is neither 0 nor the vertex count");
    body.normals.resize(size_t(normalCount));
    for (TPoint& normal : body.normals) {
        if (!reader.readPoint(normal, "a normal"))
            return false;
    }
    // The order matters, because the names follow the submeshes in the file. If the submeshes
    // fail, && keeps the names from being read.
    return readSubMeshes(reader, body, vertices) && readNames(reader, body);
}

// Little-endian writes.
class CIMeshWriter {
public:
    // Bytes are appended to the caller's vector, which must outlive the writer and is not cleared
    // here.
    explicit CIMeshWriter(std::vector<uint8_t>& bytes) : bytes(bytes) {}

    void writeInt(int32_t value) { writeBits(uint32_t(value), 4); }
    void writeFloat(float value)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        writeBits(bits, 4);
    }
    void writeShort(uint16_t value) { writeBits(value, 2); }
    void writeByte(uint8_t value) { bytes.push_back(value); }
    void writePoint(const TPoint& point)
    {
        writeFloat(point.x);
        writeFloat(point.y);
        writeFloat(point.z);
    }
    void writeString(const std::string& text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    void writeFixedName(const std::string& text, size_t width)
    {
        // One byte is kept for the ending zero. With a width of 32 a 40-character name is cut to
        // 31 characters and one zero, while a 4-character name gets 28 zeros. The width must be at
        // least 1, or the subtraction wraps.
        const size_t length = std::min(text.size(), width - 1);
        bytes.insert(bytes.end(), text.begin(), text.begin() + std::ptrdiff_t(length));
        bytes.insert(bytes.end(), width - length, 0);
    }
    void writeMatrix(const float (&matrix)[12])
    {
        for (float value : matrix)
            writeFloat(value);
    }

private:
    void writeBits(uint32_t bits, int count)
    {
        // The lowest byte goes first, the mirror of readBits: 0x1234 written as 2 bytes becomes
        // 0x34, 0x12.
        for (int i = 0; i < count; ++i)
            bytes.push_back(uint8_t(bits >> (8 * i)));
    }

    std::vector<uint8_t>& bytes;
};

// The caller answers for the rules readBody enforces: one or two uv sets, zero normals or one per
// vertex, and submesh counts that add up to the size of the index list.
void writeBody(CIMeshWriter& writer, const TIMeshBody& body)
{
    const size_t vertices = body.positions.size();
    writer.writeInt(int32_t(vertices));
    for (const TPoint& position : body.positions)
        writer.writePoint(position);
    // The vertex count is written a second time as the texture vertex count, which readBody
    // requires to be equal.
    writer.writeInt(int32_t(vertices));
    writer.writeInt(body.uvSetCount);
    for (int set = 0; set < body.uvSetCount; ++set) {
        const std::vector<float>& uv = set == 0 ? body.uv0 : body.uv1;
        // A set that is too short is padded with zeros and a longer one is cut, so the floats
        // written always match the vertex count already in the file.
        for (size_t i = 0; i < vertices * 2; ++i)
            writer.writeFloat(i < uv.size() ? uv[i] : 0.0f);
    }
    writer.writeInt(int32_t(body.normals.size()));
    for (const TPoint& normal : body.normals)
        writer.writePoint(normal);
    writer.writeInt(int32_t(body.indices.size()));
    writer.writeInt(int32_t(body.subMeshes.size()));
    for (const TIMeshSubMeshRecord& record : body.subMeshes) {
        writer.writeInt(record.material);
        writer.writeInt(record.indexCount);
        // The record picks its slice of the shared list, so firstIndex + indexCount must not
        // exceed the size of that list. Nothing here checks it.
        for (int i = 0; i < record.indexCount; ++i)
            writer.writeShort(body.indices[size_t(record.firstIndex + i)]);
    }
    writer.writeInt(int32_t(body.textures.size()));
    for (const std::string& name : body.textures)
        writer.writeString(name);
    writer.writeInt(body.hasLightmap ? 1 : 0);
    if (body.hasLightmap)
        writer.writeString(body.lightmap);
}

} // namespace

bool readIMesh(const uint8_t* data, size_t size, TIMeshFile& mesh, std::string& error)
{
    // The error has to be cleared before the reader is made, and resetting the mesh drops what an
    // earlier read left. Sections the version lacks then keep their defaults: identity transforms
    // and empty lists.
    error.clear();
    mesh = TIMeshFile();
    CIMeshReader reader(data, size, error);
    if (!reader.readInt(mesh.version, "the version"))
        return false;
    if (mesh.version < kIMeshMinVersion || mesh.version > kIMeshMaxVersion)
        return reader.fail("version " + std::to_string(mesh.version) + " is invalid");
    const int version = mesh.version;
    // The sections are cumulative: version 4 has transformA and the outlines, while version 2 goes
    // straight from the version to the level-of-detail count.
    if (version >= 3 && !readMatrix(reader, mesh.transformA))
        return false;
    if (version >= 4 && !readOutlines(reader, version, mesh.outlines))
        return false;
    if (version >= 5 && !readMatrix(reader, mesh.transformB))
        return false;
    if (version >= 6 && !readNamedPoints(reader, mesh.namedPoints))
        return false;
    if (version >= 7 && !readCollision(reader, mesh))
        return false;
    int32_t lodCount = 0;
    // Every body holds at least its eight counts.
    if (!reader.readCount(lodCount, 32, "the level-of-detail count"))
        return false;
    // The stored count leaves out the main body, so 2 levels of detail give 3 bodies, and a count
    // of 0 still requires one body. Bytes after the last body are not looked at.
    mesh.bodies.resize(size_t(lodCount) + 1);
    for (TIMeshBody& body : mesh.bodies) {
        if (!readBody(reader, body))
            return false;
    }
    return true;
}

bool readIMeshFile(const std::string& path, TIMeshFile& mesh, std::string& error)
{
    error.clear();
    // Only a regular file is opened: a pipe in its place would block the game.
    std::ifstream file;
    if (getFileSize(path) >= 0)
        file.open(path, std::ios::binary);
    // The error stays empty here, which lets a caller tell a file that did not open from one that
    // was refused.
    if (!file.is_open())
        return false;
    file.seekg(0, std::ios::end);
    const std::streamoff length = file.tellg();
    // The length is checked before the buffer is sized from it. A file of exactly the limit,
    // 67108864 bytes, still passes.
    if (length < 0 || length > kIMeshMaxFileSize) {
        error = "the file is larger than " + std::to_string(kIMeshMaxFileSize) + " bytes";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    file.seekg(0, std::ios::beg);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(length))) {
        error = "the file cannot be read";
        return false;
    }
    return readIMesh(bytes.data(), bytes.size(), mesh, error);
}

// The vector's old content is dropped. The version tests must stay the same as those in readIMesh,
// or the reader would take one section's bytes for another's.
void writeIMesh(const TIMeshFile& mesh, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    CIMeshWriter writer(bytes);
    const int version = mesh.version;
    writer.writeInt(version);
    if (version >= 3)
        writer.writeMatrix(mesh.transformA);
    if (version >= 4) {
        writer.writeInt(int32_t(mesh.outlines.size()));
        for (const TIMeshOutline& outline : mesh.outlines) {
            if (version >= 6)
                writer.writeInt(outline.kind);
            writer.writeInt(int32_t(outline.points.size()));
            for (const TPoint& point : outline.points)
                writer.writePoint(point);
        }
    }
    if (version >= 5)
        writer.writeMatrix(mesh.transformB);
    if (version >= 6) {
        writer.writeInt(int32_t(mesh.namedPoints.size()));
        for (const TIMeshNamedPoint& point : mesh.namedPoints) {
            writer.writeFixedName(point.name, kIMeshPointNameSize);
            writer.writePoint(point.position);
            writer.writePoint(point.direction);
        }
    }
    if (version >= 7) {
        writer.writeByte(mesh.hasCollision ? 1 : 0);
        if (mesh.hasCollision) {
            writer.writeInt(int32_t(mesh.collisionVertices.size()));
            for (const TPoint& vertex : mesh.collisionVertices)
                writer.writePoint(vertex);
            writer.writeInt(int32_t(mesh.collisionIndices.size()));
            for (uint16_t index : mesh.collisionIndices)
                writer.writeShort(index);
        }
    }
    // The main body is not counted: 3 bodies write 2. The size is unsigned, so without the test
    // for an empty list the subtraction would wrap and -1 would be stored.
    writer.writeInt(mesh.bodies.empty() ? 0 : int32_t(mesh.bodies.size() - 1));
    for (const TIMeshBody& body : mesh.bodies)
        writeBody(writer, body);
}

bool writeIMeshFile(const std::string& path, const TIMeshFile& mesh)
{
    std::vector<uint8_t> bytes;
    writeIMesh(mesh, bytes);
    // An existing file is emptied as it is opened. If the opening fails, the stream is in a failed
    // state, the write does nothing and the result is false.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(file);
}
