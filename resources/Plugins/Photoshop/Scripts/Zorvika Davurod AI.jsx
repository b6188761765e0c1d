// Opens the active document in the Zorvika Davurod AI editor; the result comes back when it is
// saved there.
#target photoshop
#include "ZorvikaDavurodCore.jsxinc"

try {
    ZorvikaDavurod.run("interactive");
} catch (error) {
    alert("Zorvika Davurod AI: " + error.message);
}
