// The default key bindings of the program, registered in this order; the manager parses
// them from the most recently registered back to the first.
#include "engine/system/input/ZActionManager.h"

namespace vq {
namespace {

// Each record registers itself during static initialisation, in file order, so of these scripts
// kDefault15 is parsed first and kDefault01 last. The group name DebugKeys sets a flag that blocks
// its members until debug keys are enabled.
const ZActionMapDefinition kDefault01(
    "DebugKeys={Pause= tap(kb,pause);QuickSave= & tap(kb,s) hold(kb,lctrl);QuickLoad= & tap(kb,l) hold(kb,lctrl);};");
// EditPostfilter has no flag of its own; IsBlocked climbs from it to DebugAlways, so these actions
// work with debug keys on or off.
const ZActionMapDefinition kDefault02(
    "DebugAlways={EditPostfilter={EPFViewFinishAlpha= hold(gc,left1);EPFViewZBufferAlpha= hold(gc,left2);EPFViewLast= hold(gc,right1);EPFViewBloom= hold(gc,right2);};};");
const ZActionMapDefinition kDefault03(
    "DebugAlways={spawn=tap(kb,space);variant_up=tap(kb,1);variant_down=tap(kb,2);};");
// The name Debug matches neither flagged name, so these actions are gated like ordinary ones and
// are blocked while debug keys are enabled.
const ZActionMapDefinition kDefault04(
    "Debug={ToggleTexture=tap(kb,t);DisplaySounds=& tap(kb,f3) hold(kb,lshift);DisplayGates=& tap(kb,f5) hold(kb,lshift);DisplayLights=& tap(kb,f6) hold(kb,lshift);DisplayCameras=& tap(kb,f7) hold(kb,lshift);DisplayGrid=& tap(kb,f8) hold(kb,lshift);InstantKill=& tap(kb,f11) hold(kb,lshift);InstantKillR=& tap(kb,f11) hold(kb,rshift);Explode=& tap(kb,f12) hold(kb,lshift);ExplodeR=& tap(kb,f12) hold(kb,rshift);ShootAtEverything=& tap(kb,l) hold(kb,lshift);};");
const ZActionMapDefinition kDefault05(
    "CutSequence2={DropCutSequence11=|tap(gc,cross) tap(gc, a);DropCutSequence22=|tap(kb,esc) tap(gc,start);};");
const ZActionMapDefinition kDefault06(
    "ZWINDOWSKEYS_1={ZW_DOWN=hold(kb,down);ZW_UP=hold(kb,up);ZW_LEFT=hold(kb,left);ZW_RIGHT=hold(kb,right);ZW_SELECT=hold(kb,return);ZW_CANCEL=hold(kb,esc);ZW_LBUTTON=hold(ms,left);ZW_RBUTTON=hold(ms,right);ZW_MBUTTON=hold(ms,middle);ZW_MWHEELUP=tap(ms,wheelup);ZW_MWHEELDOWN=tap(ms,wheeldown);};");
// An & takes exactly two operands, so Mode3 needs three of them to join four keys. MoveX subtracts
// two holds that count as 1 or 0: right alone gives 1, left alone gives -1, both give 0.
const ZActionMapDefinition kDefault07(
    "ccc={TiltCamera=rel(ms,y);TurnCamera=rel(ms,x);};DebugAlways={Mode1=|hold(kb,rshift) hold(kb,lshift);Mode2=|hold(kb,rctrl) hold(kb,lctrl);Mode3=&!hold(kb,rshift) &!hold(kb,lshift) &!hold(kb,rctrl) !hold(kb,lctrl);Mode4=0;MoveX=-hold(kb,right) hold(kb,left);MoveY=-hold(kb,down) hold(kb,up);SubSpeed=tap(ms,wheeldown);AddSpeed=tap(ms,wheelup);Mode1MoveX=-hold(kb,right) hold(kb,left);Mode1MoveY=-hold(kb,rshift) hold(kb,rctrl);Mode1MoveZ=-hold(kb,up) hold(kb,down);Mode1MouseL=hold(ms,left);Mode1MouseM=hold(ms,middle);Mode1MouseR=hold(ms,right);};");
const ZActionMapDefinition kDefault08(
    "Video={DropVideo=hold(kb,esc);DropVideo2=hold(kb,return);};");
const ZActionMapDefinition kDefault09(
    "DeathSequenceInput={EndDeathSequence=tap(kb,escape);};");
// A get is resolved while its statement is parsed, so MoveRight and MoveLeft must stand before
// MoveHor, and LeanOutLeftShoot before LeanOutLeft. kDefault12 has filled WQControl by then;
// CycleInventory, Stick1h and Stick1v are redefined here on their existing nodes.
const ZActionMapDefinition kDefault10(
    "WQControl={ReloadWeapon=tap(kb,r);FireWeapon=hold(ms,left);FireWeapon2=hold(ms,mb4);FireWeapon2b=hold(kb,x);CrouchSneak=hold(kb,lctrl);MoveLeft=hold(kb,a);MoveRight=hold(kb,d);MoveUp=hold(kb,w);MoveDown=hold(kb,s);MoveHor=- get(MoveRight) get(MoveLeft);MoveVer=- get(MoveUp) get(MoveDown);TurnHor=rel(mouse,x);TurnVer=rel(mouse,y);Stick1h=ana(gc,leftx);Stick1v=ana(gc,lefty);Stick2h=ana(gc,rightx);Stick2v=ana(gc,righty);UseAction=fasttap(kb,e);LeanOutLeftShoot=clickhold(kb,z);LeanOutRightShoot=clickhold(kb,c);LeanOutLeft=& hold(kb,z) ! get(LeanOutLeftShoot);LeanOutRight=& hold(kb,c) ! get(LeanOutRightShoot);CancelExit=tap(mouse,right);MovementIncrease=tap(mouse,wheelup);MovementDecrease=tap(mouse,wheeldown);DropItem=fasttap(kb,g);ThrowItem=holddown(kb,g);PickupItem=fasttap(kb,space);Run=hold(kb,lshift);ToggleCamera=tap(kb,f1);ToggleBinoculars=tap(kb,5);CameraZoomIn=tap(ms,wheelup);CameraZoomOut=tap(ms,wheeldown);CameraZoom=tap(kb,v);CycleInventory=tap(kb,i);BocTest=tap(kb,t);Swap=tap(kb,q);WeaponStatus=tap(kb,b);};");
// An empty group is a valid statement. This is the first of these scripts to name DebugAlways, so
// the group exists before kDefault07, kDefault03 and kDefault02 add to it.
const ZActionMapDefinition kDefault11(
    "DebugAlways={};");
// One key serves short and long presses: fasttap reports a release after fewer than 204 ticks,
// holddown a press held past that. CheatsMenuGC needs its three taps in order, the first within
// the last 614 ticks (3 * 204.8, truncated).
const ZActionMapDefinition kDefault12(
    "WQControl={CycleInventory=tap(kb,i);Holster=fasttap(ms,right);IMOSanitycheck=tap(ms,right);InventoryMenuOpen=holddown(ms,right);InventoryMenuClose=release(ms,right);MenuRight=tap(kb,right);MenuLeft=tap(kb,left);MenuUp=|tap(ms,wheelup) tap(kb,up);MenuDown=|tap(ms,wheeldown) tap(kb,down);Stick1h=ana(gc,leftx);Stick1v=ana(gc,lefty);PickupFast=fasttap(kb,spc);PickupMenuOpen=holddown(kb,spc);PickupMenuClose=release(kb,spc);ActionMenuFast=fasttap(kb,e);ActionMenuOpen=holddown(kb,e);ActionMenuClose=release(kb,e);IngameMenu=fasttap(kb,esc);PauseNoOSD=fasttap(kb,8);CheatsMenu=fasttap(kb,c);CheatsMenuGC=seq(tap(gc,left1),tap(gc,right1),tap(gc,right2));Briefing=tap(kb,b);Map=tap(kb,m);Back=tap(kb,esc);Accept=tap(kb,e);Enter=tap(kb,return);MouseClick=tap(ms,left);ContainerMenuClose=release(kb,e);CycleCCs=tap(kb,1);CyclePistols=tap(kb,2);CycleSmgs=tap(kb,3);CycleAssaultRifles=tap(kb,4);CycleSnipers=tap(kb,5);CycleBinoculars=tap(kb,6);CycleCoins=tap(kb,7);ScopeHolster=release(ms,right);};");
const ZActionMapDefinition kDefault13(
    "StatisticsTestActions={StatUp=hold(kb,w);StatDown=hold(kb,s);StatLeft=hold(kb,a);StatRight=hold(kb,d);StatIn=tap(ms,wheelup);StatOut=tap(ms,wheeldown);StatContinue=tap(kb,return);};");
const ZActionMapDefinition kDefault14(
    "WEAPONDETAILS_1={WeaponDetailsPan=hold(ms,middle);WeaponDetailsPanX=rel(ms,x);WeaponDetailsPanY=rel(ms,y);WeaponDetailsRotate=hold(ms,left);WeaponDetailsRotateX=rel(ms,x);WeaponDetailsRotateY=rel(ms,y);WeaponDetailsZoomIn=tap(ms,wheelup);WeaponDetailsZoomOut=tap(ms,wheeldn);};");
// Parsed before kDefault04, which then adds its own members to the same Debug group.
const ZActionMapDefinition kDefault15(
    "Debug={CompleteLevel=& tap(kb,c) hold(kb,lshift);FailLevel=& tap(kb,f) hold(kb,lshift);};");

}  // namespace

// Must equal the number of records above; nothing counts them, so adding or removing one means
// changing this number.
int DefaultActionMapCount() { return 15; }

}  // namespace vq
