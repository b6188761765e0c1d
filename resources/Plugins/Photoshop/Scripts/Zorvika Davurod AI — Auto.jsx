// Retouches the active document automatically and opens the result.
#target photoshop
#include "ZorvikaDavurodCore.jsxinc"

try {
    ZorvikaDavurod.run("background");
} catch (error) {
    alert("Zorvika Davurod AI: " + error.message);
}
