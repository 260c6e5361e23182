// A reserved slot keeps its place in the method table and answers E_NOTIMPL.
#pragma once

#define QV_RESERVED(n) \
    HRESULT QV_STDCALL Reserved##n() override { return E_NOTIMPL; }
