// Registration-only plugins for the formats the Windows FreeImage.dll is
// built without (OpenEXR, camera RAW, JPEG XR). FreeImage numbers its formats
// in registration order, so each left-out plugin still registers under its
// own name, description and extension list; every later format then keeps
// the number it has in Debian's Linux library. With no load or validate
// procedure, FreeImage reports such a format as unreadable and never picks
// it for a file.
//
// Compiled with FreeImage's own sources and flags, in place of PluginEXR.cpp,
// PluginRAW.cpp and PluginJXR.cpp.

#include "FreeImage.h"
#include "Plugin.h"

namespace {

const char *DLL_CALLCONV ExrFormat() { return "EXR"; }
const char *DLL_CALLCONV ExrDescription() { return "ILM OpenEXR"; }
const char *DLL_CALLCONV ExrExtension() { return "exr"; }
const char *DLL_CALLCONV ExrMime() { return "image/x-exr"; }

const char *DLL_CALLCONV RawFormat() { return "RAW"; }
const char *DLL_CALLCONV RawDescription() { return "RAW camera image"; }
// The list FreeImage's own RAW plugin answers, so that a camera file's
// extension still names this format.
const char *DLL_CALLCONV RawExtension() {
  return "3fr,arw,bay,bmq,cap,cine,cr2,crw,cs1,dc2,dcr,drf,dsc,dng,erf,fff,ia,iiq,k25,kc2,kdc,"
         "mdc,mef,mos,mrw,nef,nrw,orf,pef,ptx,pxn,qtk,raf,raw,rdc,rw2,rwl,rwz,sr2,srf,srw,sti,x3f";
}
const char *DLL_CALLCONV RawMime() { return "image/x-dcraw"; }

const char *DLL_CALLCONV JxrFormat() { return "JPEG-XR"; }
const char *DLL_CALLCONV JxrDescription() { return "JPEG XR image format"; }
const char *DLL_CALLCONV JxrExtension() { return "jxr,wdp,hdp"; }
const char *DLL_CALLCONV JxrMime() { return "image/vnd.ms-photo"; }

}  // namespace

void DLL_CALLCONV InitEXR(Plugin *plugin, int) {
  plugin->format_proc = ExrFormat;
  plugin->description_proc = ExrDescription;
  plugin->extension_proc = ExrExtension;
  plugin->mime_proc = ExrMime;
}

void DLL_CALLCONV InitRAW(Plugin *plugin, int) {
  plugin->format_proc = RawFormat;
  plugin->description_proc = RawDescription;
  plugin->extension_proc = RawExtension;
  plugin->mime_proc = RawMime;
}

void DLL_CALLCONV InitJXR(Plugin *plugin, int) {
  plugin->format_proc = JxrFormat;
  plugin->description_proc = JxrDescription;
  plugin->extension_proc = JxrExtension;
  plugin->mime_proc = JxrMime;
}
