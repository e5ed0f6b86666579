#pragma once
#include "platform/Direct3DResource9.h"

namespace platform {

// An occlusion query: counts the samples that pass the depth and stencil
// tests between Issue(D3DISSUE_BEGIN) and Issue(D3DISSUE_END). GetData answers
// S_FALSE until the count is there (D3DGETDATA_FLUSH makes sure it comes), then
// S_OK with the count as a DWORD. A query that was never ended answers
// D3DERR_INVALIDCALL rather than S_FALSE, so that callers waiting for it do not
// wait for ever. One query of a device can be open at a time.
class Direct3DQuery9 : public Direct3DResource9 {
public:
    D3DQUERYTYPE GetType() const { return D3DQUERYTYPE_OCCLUSION; }
    DWORD GetDataSize() const { return sizeof(DWORD); }
    HRESULT Issue(DWORD flags);
    HRESULT GetData(void* data, DWORD size, DWORD flags);

private:
    friend class Direct3DDevice9;
    explicit Direct3DQuery9(Direct3DDevice9& device);
    ~Direct3DQuery9() override;
    bool allocate();
    void freeDeviceObjects() override;

    enum class State { Fresh, Open, Ended };

    unsigned query = 0;
    State state = State::Fresh;
};

} // namespace platform
