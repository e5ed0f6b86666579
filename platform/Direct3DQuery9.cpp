/*
 * Runs an occlusion query on one OpenGL query object. Issue moves it from Fresh or Ended to Open
 * and then to Ended, the one state in which GetData answers. The device holds a flag shared by its
 * queries, because OpenGL allows one active GL_SAMPLES_PASSED query at a time.
 */
#include "platform/Direct3DQuery9.h"

#include <cstring>

#include <epoxy/gl.h>

#include "platform/Direct3DDevice9.h"

namespace platform {

Direct3DQuery9::Direct3DQuery9(Direct3DDevice9& device) : Direct3DResource9(device) {}

Direct3DQuery9::~Direct3DQuery9()
{
    releaseFromDevice();
}

bool Direct3DQuery9::allocate()
{
    glGenQueries(1, &query);
    return query != 0;
}

void Direct3DQuery9::freeDeviceObjects()
{
    // An open query is ended first, so that the device's flag is cleared and other queries can
    // begin.
    if (state == State::Open) {
        glEndQuery(GL_SAMPLES_PASSED);
        getDevice()->setOpenQuery(false);
    }
    if (query)
        glDeleteQueries(1, &query);
    query = 0;
}

HRESULT Direct3DQuery9::Issue(DWORD flags)
{
    if (!bindContext())
        return D3DERR_INVALIDCALL;
    Direct3DDevice9& device = *getDevice();
    // Gathered draws count where they were made, outside or inside the query.
    device.flushGatheredDraws();
    if (flags & D3DISSUE_BEGIN) {
        // An ended query may begin again, which discards its old count. BEGIN wins if both flags
        // are given.
        if (state == State::Open || device.hasOpenQuery())
            return D3DERR_INVALIDCALL;
        glBeginQuery(GL_SAMPLES_PASSED, query);
        device.setOpenQuery(true);
        state = State::Open;
        return S_OK;
    }
    if (flags & D3DISSUE_END) {
        if (state != State::Open)
            return D3DERR_INVALIDCALL;
        glEndQuery(GL_SAMPLES_PASSED);
        device.setOpenQuery(false);
        state = State::Ended;
        return S_OK;
    }
    return D3DERR_INVALIDCALL;
}

HRESULT Direct3DQuery9::GetData(void* data, DWORD size, DWORD flags)
{
    if (state != State::Ended || !bindContext())
        return D3DERR_INVALIDCALL;
    GLuint available = GL_FALSE;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    // A flushing caller would loop until the count is there: OpenGL waits for
    // it instead.
    if (!available && !(flags & D3DGETDATA_FLUSH))
        return S_FALSE;
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    // With null data or a size under 4 the call still answers S_OK, but writes nothing.
    if (data && size >= sizeof(DWORD)) {
        const DWORD count = samples;
        std::memcpy(data, &count, sizeof count);
    }
    return S_OK;
}

} // namespace platform
