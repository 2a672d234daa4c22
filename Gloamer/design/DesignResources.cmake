# Resources of the design library: the shipped fonts (staged beside the executable, plus tabular-digit
# instances made at build time) and the symbol icons (compiled into the library).

set(_font_src ${CMAKE_CURRENT_SOURCE_DIR}/resources/fonts)
set(_font_out ${PROJECT_BINARY_DIR}/bin/fonts)
set(_font_files Geist-Regular.ttf Geist-Medium.ttf Geist-SemiBold.ttf GeistMono-Regular.ttf GeistMono-SemiBold.ttf
  OFL.txt)
set(_font_outputs)
foreach(_f IN LISTS _font_files)
  add_custom_command(OUTPUT ${_font_out}/${_f}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_font_out}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_font_src}/${_f} ${_font_out}/${_f}
    DEPENDS ${_font_src}/${_f}
    COMMENT "Staging font ${_f}")
  list(APPEND _font_outputs ${_font_out}/${_f})
endforeach()

# The tabular instances need fontTools (Debian: python3-fonttools) in the system interpreter; a Python
# from elsewhere on PATH may lack it.
find_program(GLOAMER_SYSTEM_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(_have_fonttools FALSE)
if(GLOAMER_SYSTEM_PYTHON)
  execute_process(COMMAND ${GLOAMER_SYSTEM_PYTHON} -c "import fontTools"
    RESULT_VARIABLE _fonttools_rc OUTPUT_QUIET ERROR_QUIET)
  if(_fonttools_rc EQUAL 0)
    set(_have_fonttools TRUE)
  endif()
endif()
if(_have_fonttools)
  foreach(_w Regular Medium SemiBold)
    add_custom_command(OUTPUT ${_font_out}/GeistTabular-${_w}.ttf
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_font_out}
      COMMAND ${GLOAMER_SYSTEM_PYTHON} ${_font_src}/make_tabular.py ${_font_src}/Geist-${_w}.ttf
              ${_font_out}/GeistTabular-${_w}.ttf
      DEPENDS ${_font_src}/Geist-${_w}.ttf ${_font_src}/make_tabular.py
      COMMENT "Making tabular-digit instance of Geist-${_w}")
    list(APPEND _font_outputs ${_font_out}/GeistTabular-${_w}.ttf)
  endforeach()
else()
  message(WARNING "python3-fonttools is not installed (run scripts/deps): tabular digits will be proportional")
endif()

add_custom_target(gloamer_fonts ALL DEPENDS ${_font_outputs})
add_dependencies(gloamer_design gloamer_fonts)
# An installed program finds its fonts beside its own folder, at the same relative place whatever the
# prefix.
file(RELATIVE_PATH _installed_fonts ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${GLOAMER_FONTS_INSTALL_DIR})
target_compile_definitions(gloamer_design PRIVATE GLOAMER_INSTALLED_FONTS_DIR="${_installed_fonts}")
install(DIRECTORY ${_font_out}/ DESTINATION ${GLOAMER_FONTS_INSTALL_DIR})
# Tests run from their own folders; their font library registers the staged fonts from this path.
set(GLOAMER_STAGED_FONTS_DIR "${_font_out}" CACHE INTERNAL "Fonts staged by the build, for tests and tools")

file(GLOB _icon_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/*.svg)
qt_add_resources(gloamer_design gloamer_symbols
  PREFIX "/gloamer/symbols"
  BASE ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons
  FILES ${_icon_files})
