/*
 * Asks whether the window system promises that a swap keeps the current drawable's colour buffer.
 * EGL is asked first, then GLX. Each looks up the drawable's config by its ID and checks what that
 * config offers. The EGL path may also switch the surface to preserving swaps when its config
 * allows it.
 */
#include "backend/gfx/window_promise.h"

#include <EGL/egl.h>
#include <GL/glx.h>

#ifndef GLX_SWAP_METHOD_OML
// Defined only when the GLX header lacks them, so the swap-method query still compiles.
#define GLX_SWAP_METHOD_OML 0x8060
#define GLX_SWAP_COPY_OML 0x8062
#endif

namespace backend::gfx {

namespace {

bool EglSwapsPreserve() {
    // With no current EGL context this answers false, and GLX is asked instead.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT) return false;
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
    if (display == EGL_NO_DISPLAY || surface == EGL_NO_SURFACE) return false;
    EGLint behaviour = 0;
    if (eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) && behaviour == EGL_BUFFER_PRESERVED)
        return true;
    // Preserving swaps may be asked for only where the surface's config offers them.
    EGLint id = 0, count = 0, types = 0;
    EGLConfig config = nullptr;
    if (!eglQuerySurface(display, surface, EGL_CONFIG_ID, &id)) return false;
    const EGLint attribs[] = {EGL_CONFIG_ID, id, EGL_NONE};
    if (!eglChooseConfig(display, attribs, &config, 1, &count) || count < 1 ||
        !eglGetConfigAttrib(display, config, EGL_SURFACE_TYPE, &types) || !(types & EGL_SWAP_BEHAVIOR_PRESERVED_BIT))
        return false;
    // This changes how the surface swaps from now on; the attribute is then read back to confirm
    // the change took.
    if (!eglSurfaceAttrib(display, surface, EGL_SWAP_BEHAVIOR, EGL_BUFFER_PRESERVED)) return false;
    return eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour) && behaviour == EGL_BUFFER_PRESERVED;
}

bool GlxSwapsCopy() {
    const GLXContext context = glXGetCurrentContext();
    Display* display = context ? glXGetCurrentDisplay() : nullptr;
    if (!display) return false;
    int id = 0, screen = 0, count = 0, method = 0;
    // The context's config ID and screen find its config through glXChooseFBConfig, whose list
    // must be given back with XFree.
    if (glXQueryContext(display, context, GLX_FBCONFIG_ID, &id) != Success ||
        glXQueryContext(display, context, GLX_SCREEN, &screen) != Success)
        return false;
    const int attribs[] = {GLX_FBCONFIG_ID, id, None};
    GLXFBConfig* configs = glXChooseFBConfig(display, screen, attribs, &count);
    if (!configs) return false;
    // A server without the swap-method extension answers with an error, and promises nothing.
    const bool copies = count > 0 && glXGetFBConfigAttrib(display, configs[0], GLX_SWAP_METHOD_OML, &method) == Success &&
                        method == GLX_SWAP_COPY_OML;
    XFree(configs);
    return copies;
}

}  // namespace

// GLX is asked only when EGL has no current context or promises nothing.
bool SwapsKeepColour() { return EglSwapsPreserve() || GlxSwapsCopy(); }

}  // namespace backend::gfx
