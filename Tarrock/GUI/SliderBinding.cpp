// The script class "Slider" and "CreateSlider".
#include <luabind/luabind.hpp>

#include "Tarrock/GUI/Slider.h"
#include "Tarrock/Scripting/ScriptBindingQueue.h"
#include "Tarrock/Scripting/ScriptManager.h"

using Tarrock::CSlider;

// Slider derives from the bound control class and is held through its ScriptHandle. Orientation,
// the display value and the drag calls are not part of the script class. Always reports success.
bool RegisterSliderBinding() {
    using namespace luabind;
    lua_State* L = Tarrock::CScriptManager::Instance()->GetState();
    // The slider keeps ownership of the animation GetNumbersAnimation returns, and the next
    // SetNumbersTexture destroys it.
    module(L)[class_<CSlider, Tarrock::CGUIControl, Tarrock::ScriptHandle<CSlider> >("Slider")
                  .def("GetValue", &CSlider::GetValue)
                  .def("SetValue", &CSlider::SetValue)
                  .def("GetKnobSize", &CSlider::GetKnobSize)
                  .def("SetKnobSize", &CSlider::SetKnobSize)
                  .def("IsContinuous", &CSlider::IsContinuous)
                  .def("SetContinuous", &CSlider::SetContinuous)
                  .def("IsDragging", &CSlider::IsDragging)
                  .def("SetBackgroundTexture", &CSlider::SetBackgroundTexture)
                  .def("SetFillTexture", &CSlider::SetFillTexture)
                  .def("SetKnobTexture", &CSlider::SetKnobTexture)
                  .def("SetNumbersTexture", &CSlider::SetNumbersTexture)
                  .def("GetNumbersAnimation", &CSlider::GetNumbersAnimation),
              def("CreateSlider", &Tarrock::CreateSlider)];
    return true;
}

OAK_AUTO_REGISTER_BINDING(RegisterSliderBinding)
