#pragma once
// A borderless OpenGL 3.2 core window with ImGui on its SDL and OpenGL
// backends, for the shot programs that paint straight into a window of
// their own rather than running the client. Everything is torn down in
// reverse order when it goes out of scope.
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <cstdio>

namespace talvo::testing {

class GalleryWindow {
 public:
  GalleryWindow(const char* title, int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
      return;
    }
    sdl_ = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    gl_ = window_ != nullptr ? SDL_GL_CreateContext(window_) : nullptr;
    if (gl_ == nullptr) {
      std::fprintf(stderr, "no window or OpenGL 3.2 core context: %s\n", SDL_GetError());
      return;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window_, gl_);
    ImGui_ImplOpenGL3_Init("#version 150");
  }
  ~GalleryWindow() {
    if (gl_ != nullptr) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
      SDL_GL_DeleteContext(gl_);
    }
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    if (sdl_) SDL_Quit();
  }
  GalleryWindow(const GalleryWindow&) = delete;
  GalleryWindow& operator=(const GalleryWindow&) = delete;

  explicit operator bool() const { return gl_ != nullptr; }
  SDL_Window* window() const { return window_; }

 private:
  bool sdl_ = false;
  SDL_Window* window_ = nullptr;
  SDL_GLContext gl_ = nullptr;
};

}  // namespace talvo::testing
