// The device reads the window system's promise about swaps from the current context's
// config: on GLX, a config that swaps by copying keeps the back buffer's pixels, and
// one that exchanges buffers or leaves it undefined promises nothing; on EGL, a window
// surface is asked to preserve its pixels where its config offers that.
// gtest first: X's headers define None.
#include <gtest/gtest.h>
#include <EGL/egl.h>
#include <GL/glx.h>

#include <cstdlib>

#include "backend/gfx/window_promise.h"

#ifndef GLX_SWAP_METHOD_OML
// Where the GLX headers lack these swap-method tokens, the test defines them itself so the
// attribute lists below still build.
#define GLX_SWAP_METHOD_OML 0x8060
#define GLX_SWAP_EXCHANGE_OML 0x8061
#define GLX_SWAP_COPY_OML 0x8062
#define GLX_SWAP_UNDEFINED_OML 0x8063
#endif

namespace {

TEST(SwapPromise, AGlxWindowKeepsItsPixelsOnlyWhereItsConfigSwapsByCopying) {
    Display* display = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(display, nullptr);
    const int screen = DefaultScreen(display);
    // Counts the swap methods the server actually offered a config for; the end of the test needs
    // at least two.
    int tried = 0;
    // Each pass asks only for configs that swap by the given method, so configs[0] is known to
    // promise exactly that method.
    for (const int method : {GLX_SWAP_COPY_OML, GLX_SWAP_EXCHANGE_OML, GLX_SWAP_UNDEFINED_OML}) {
        const int attribs[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                               GLX_SWAP_METHOD_OML, method, None};
        int count = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, screen, attribs, &count);
        if (!configs || count == 0) {
            if (configs) XFree(configs);
            // A method with no matching config is skipped rather than failed; the check on tried
            // catches a server that offers too few.
            continue;  // the server offers no config that swaps so
        }
        ++tried;
        XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
        ASSERT_NE(visual, nullptr);
        XSetWindowAttributes wa{};
        // A window whose visual may differ from the root's needs a colormap of that visual, or
        // XCreateWindow fails with BadMatch.
        wa.colormap = XCreateColormap(display, RootWindow(display, screen), visual->visual, AllocNone);
        const Window window = XCreateWindow(display, RootWindow(display, screen), 0, 0, 32, 32, 0, visual->depth,
                                            InputOutput, visual->visual, CWColormap, &wa);
        const GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(glXMakeContextCurrent(display, window, window, context));
        // The promise must hold only for copying swaps; on failure the method is printed in hex to
        // show which pass went wrong.
        EXPECT_EQ(backend::gfx::SwapsKeepColour(), method == GLX_SWAP_COPY_OML) << std::hex << method;
        // Releasing the context here means that, after the last pass, no context is current for
        // the final check below.
        glXMakeContextCurrent(display, None, None, nullptr);
        glXDestroyContext(display, context);
        XDestroyWindow(display, window);
        XFreeColormap(display, wa.colormap);
        XFree(visual);
        XFree(configs);
    }
    // With a single method, the test could not show that the answer follows the method and not
    // some fixed value.
    EXPECT_GE(tried, 2) << "the server offers configs of too few swap methods to tell them apart";
    // No current context promises nothing.
    EXPECT_FALSE(backend::gfx::SwapsKeepColour());
    XCloseDisplay(display);
}

TEST(SwapPromise, AnEglWindowIsAskedToKeepItsPixelsWhereItsConfigOffersIt) {
    Display* x = XOpenDisplay(std::getenv("DISPLAY"));
    ASSERT_NE(x, nullptr);
    const EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
    ASSERT_TRUE(eglInitialize(display, nullptr, nullptr));
    ASSERT_TRUE(eglBindAPI(EGL_OPENGL_API));
    const EGLint attribs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT | EGL_SWAP_BEHAVIOR_PRESERVED_BIT, EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Asks for at most one config; success with a count of zero means none matches, which skips
    // the test instead of failing it.
    ASSERT_TRUE(eglChooseConfig(display, attribs, &config, 1, &count));
    if (count == 0) GTEST_SKIP() << "no EGL config on this server offers preserved swaps";
    EGLint visualId = 0;
    // The config names the X visual its window surfaces need, so the window is created on exactly
    // that visual.
    ASSERT_TRUE(eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visualId));
    XVisualInfo want{};
    want.visualid = static_cast<VisualID>(visualId);
    int visuals = 0;
    XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &want, &visuals);
    ASSERT_NE(visual, nullptr);
    const int screen = DefaultScreen(x);
    XSetWindowAttributes wa{};
    wa.colormap = XCreateColormap(x, RootWindow(x, screen), visual->visual, AllocNone);
    const Window window =
        XCreateWindow(x, RootWindow(x, screen), 0, 0, 32, 32, 0, visual->depth, InputOutput, visual->visual, CWColormap, &wa);
    const EGLSurface surface =
        eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    ASSERT_NE(surface, EGL_NO_SURFACE);
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    ASSERT_NE(context, EGL_NO_CONTEXT);
    ASSERT_TRUE(eglMakeCurrent(display, surface, surface, context));
    EGLint behaviour = 0;
    // Read before the device is asked, to show that any preserved behaviour afterwards was set by
    // SwapsKeepColour itself.
    ASSERT_TRUE(eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour));
    EXPECT_NE(behaviour, EGL_BUFFER_PRESERVED) << "a new window surface's swaps keep nothing until asked";
    // Calling SwapsKeepColour both reports the promise and, on EGL, asks the current surface to
    // preserve its pixels.
    EXPECT_TRUE(backend::gfx::SwapsKeepColour());
    ASSERT_TRUE(eglQuerySurface(display, surface, EGL_SWAP_BEHAVIOR, &behaviour));
    EXPECT_EQ(behaviour, EGL_BUFFER_PRESERVED);
    // Unbinds before destroying, and ends EGL before closing the X connection, which the EGL
    // display was made from.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
    XDestroyWindow(x, window);
    XFreeColormap(x, wa.colormap);
    XFree(visual);
    XCloseDisplay(x);
}

}  // namespace
