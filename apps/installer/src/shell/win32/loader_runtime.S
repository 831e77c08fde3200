# The rest of what the WebView2 SDK's static loader expects from Microsoft's
# run time (see loader_runtime.cpp), as data and code with fixed names.

    .text
# The stack cookie check: a mismatch ends the process at once.
    .globl __security_check_cookie
__security_check_cookie:
    cmpq __security_cookie(%rip), %rcx
    jne 1f
    ret
1:  movl $2, %ecx              # FAST_FAIL_STACK_COOKIE_CHECK_FAILURE
    int $0x29

# Indirect calls go through this with their target in rax; without Control
# Flow Guard it only jumps there.
guard_dispatch_icall:
    jmp *%rax

# The stack cookie: Microsoft's fixed value until the program's entry draws
# one (loader_runtime.cpp).
    .data
    .p2align 3
    .globl __security_cookie
__security_cookie:
    .quad 0x00002B992DDFA232

    .section .rdata,"dr"
    .p2align 3
    .globl __guard_dispatch_icall_fptr
__guard_dispatch_icall_fptr:
    .quad guard_dispatch_icall
# std::nothrow
    .globl "?nothrow@std@@3Unothrow_t@1@B"
"?nothrow@std@@3Unothrow_t@1@B":
    .byte 0

# The thread's epoch of made statics, in thread-local storage; it stays at
# its lowest (see loader_runtime.cpp).
    .section .tls$VELTO,"dw"
    .p2align 2
    .globl _Init_thread_epoch
_Init_thread_epoch:
    .long 0x80000000
