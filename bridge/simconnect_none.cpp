// The SimConnect backend of the shipped program where no simulator can run:
// every open fails, so the bridge runs as "simulator not running"; every other
// call fails without effect.
#include "simconnect_api.h"

HRESULT SimConnect_Open(HANDLE *phSimConnect, LPCSTR, HWND, DWORD, HANDLE, DWORD) {
    if (phSimConnect != nullptr) {
        *phSimConnect = nullptr;
    }
    return E_FAIL;
}

HRESULT SimConnect_Close(HANDLE) {
    return E_FAIL;
}

HRESULT SimConnect_RequestSystemState(HANDLE, SIMCONNECT_DATA_REQUEST_ID, const char *) {
    return E_FAIL;
}

HRESULT SimConnect_CallDispatch(HANDLE, DispatchProc, void *) {
    return E_FAIL;
}

HRESULT SimConnect_AddToDataDefinition(HANDLE, SIMCONNECT_DATA_DEFINITION_ID, const char *,
                                       const char *, SIMCONNECT_DATATYPE, float, DWORD) {
    return E_FAIL;
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE, SIMCONNECT_DATA_REQUEST_ID,
                                          SIMCONNECT_DATA_DEFINITION_ID, SIMCONNECT_OBJECT_ID,
                                          SIMCONNECT_PERIOD, SIMCONNECT_DATA_REQUEST_FLAG, DWORD,
                                          DWORD, DWORD) {
    return E_FAIL;
}

HRESULT SimConnect_ClearDataDefinition(HANDLE, SIMCONNECT_DATA_DEFINITION_ID) {
    return E_FAIL;
}
